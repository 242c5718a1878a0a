use strict;
use File::Copy qw(copy);
use File::Temp qw(tempdir);
my $d = tempdir(CLEANUP => 1);
for my $i (1 .. 3) { copy($ARGV[0], "$d/copy$i") or die; }
print -s "$d/copy3", "\n";
