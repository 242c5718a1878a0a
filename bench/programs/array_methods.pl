use strict; use warnings;
use List::Util qw(reduce);
my @items;
for my $i (0 .. 299999) { push @items, ($i * 7919) % 100003; }
my $popped = 0;
while (@items > 200000) { $popped += pop @items; }
my $double = sub { $_[0] * 2 };
my $third = sub { $_[0] % 3 == 0 };
my @mapped = grep { $third->($_) } map { $double->($_) } @items;
my $add = sub { $_[0] + $_[1] };
my $total = reduce { $add->($a, $b) } @mapped;
my $compare = sub { $_[0] - $_[1] };
my @ordered = sort { $compare->($a, $b) } @items[0 .. 49999];
my @numeric = sort { $a <=> $b } @items;
my $digits = 0;
for my $i (0 .. 199999) { $digits += $items[$i] % 10; }
print "$popped ", scalar(@mapped), " $total $ordered[0] $ordered[-1] $numeric[100000] $digits\n";
