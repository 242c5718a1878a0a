use strict; use warnings;
my $capacity = 2000;
my (%stamp_of, %key_at);
my ($oldest, $hits, $evicted, $seed) = (1, 0, 0, 42);
for my $tick (1 .. 200000) {
    $seed = ($seed * 48271) % 2147483647;
    my $key = "k" . ($seed % 3000);
    if (exists $stamp_of{$key}) {
        $hits++;
        delete $key_at{$stamp_of{$key}};
        delete $stamp_of{$key};
    } elsif (keys(%stamp_of) == $capacity) {
        $oldest++ until exists $key_at{$oldest};
        delete $stamp_of{$key_at{$oldest}};
        delete $key_at{$oldest};
        $evicted++;
    }
    $stamp_of{$key} = $tick;
    $key_at{$tick} = $key;
}
my $total = 0;
$total += $_ for values %stamp_of;
print "$hits $evicted ", scalar(keys %stamp_of), " $oldest $total\n";
