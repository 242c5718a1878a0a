# k-nucleotide in threads: a DNA sequence of a million letters from a
# linear congruential generator; one thread per k from 1 to 8 counts the
# k-letter runs in a hash and returns their counts sorted. Prints a checksum
# of all the counts.
use strict; use warnings;
use threads;

sub sequence_of {
    my ($size) = @_;
    my @letters = qw(a c g t);
    my $sequence = "";
    my $seed = 42;
    for (1 .. $size) {
        $seed = ($seed * 3877 + 29573) % 139968;
        $sequence .= $letters[int($seed * 4 / 139968)];
    }
    return $sequence;
}

sub kmer_counts {
    my ($sequence, $k) = @_;
    my %counts;
    for my $i (0 .. length($sequence) - $k) { $counts{substr($sequence, $i, $k)}++; }
    return sort { $a <=> $b } values %counts;
}

my $sequence = sequence_of(1000000);
my @threads = map { threads->create({context => 'list'}, \&kmer_counts, $sequence, $_) } 1 .. 8;
my $checksum = 0;
for my $thread (@threads) {
    my @counts = $thread->join();
    $checksum = ($checksum * 31 + @counts * 1009 + $counts[0] + $counts[-1]) % 1000000007;
}
print "$checksum\n";
