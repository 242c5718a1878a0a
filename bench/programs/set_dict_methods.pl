use strict; use warnings;
my %seen;
for my $i (0 .. 199999) { $seen{($i * 31) % 50021} = 1; }
my $hits = 0;
for my $i (0 .. 199999) { $hits++ if exists $seen{$i}; }
my %counts;
for my $i (0 .. 199999) {
    my $key = "k" . (($i * 13) % 5003);
    $counts{$key} = ($counts{$key} // 0) + 1;
}
my $listed = 0;
for my $round (1 .. 100) { my @k = sort keys %counts; $listed += @k; }
my @keys = sort keys %counts;
my $total = 0;
$total += $_ for values %counts;
my $both = grep { exists $seen{$_} } 25000 .. 75000;
my %either = %seen;
$either{$_} = 1 for 50000 .. 60000;
print scalar(keys %seen), " $hits ", scalar(keys %counts), " $keys[0] $keys[-1] $total $listed $both ",
    scalar(keys %either), "\n";
