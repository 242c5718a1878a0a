use strict; use warnings;
open(my $f, '<:encoding(UTF-8)', $ARGV[0]) or die;
my ($lines, $fields) = (0, 0);
my %counts;
while (my $line = <$f>) {
    my @parts = split / /, $line, -1;
    $lines += 1;
    $fields += scalar(@parts);
    $counts{$parts[1]} += 1 if @parts > 1;
}
print "$lines $fields ", scalar(keys %counts), " ", ($counts{gamma} // 0), "\n";
