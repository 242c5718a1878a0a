use strict; use warnings;
my $codes = "acgtBDHKMNRSVWY";
my @limits;
my $reached = 0.0;
for my $chance (0.27, 0.12, 0.12, 0.27, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02) {
    $reached += $chance * 139968;
    push @limits, $reached;
}
sub fasta {
    my ($count) = @_;
    my $seed = 42;
    my $out = "";
    my $line = "";
    for my $i (1 .. $count) {
        $seed = ($seed * 3877 + 29573) % 139968;
        my $k = 0;
        $k += 1 while $k < 14 && $seed >= $limits[$k];
        $line .= substr($codes, $k, 1);
        if ($i % 60 == 0) {
            $out .= $line . "\n";
            $line = "";
        }
    }
    return $out . $line;
}
my $out = fasta(3000000);
my $sampled = 0;
for (my $i = 0; $i < length($out); $i += 997) { $sampled += ord(substr($out, $i, 1)); }
print length($out), " ", $sampled, "\n";
