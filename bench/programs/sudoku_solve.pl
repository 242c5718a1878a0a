use strict;
use warnings;

my @puzzles = (
    [5,3,0,0,7,0,0,0,0,6,0,0,1,9,5,0,0,0,0,9,8,0,0,0,0,6,0,
     8,0,0,0,6,0,0,0,3,4,0,0,8,0,3,0,0,1,7,0,0,0,2,0,0,0,6,
     0,6,0,0,0,0,2,8,0,0,0,0,4,1,9,0,0,5,0,0,0,0,8,0,0,7,9],
    [0,0,0,0,0,0,9,0,7,0,0,0,4,2,0,1,8,0,0,0,0,7,0,5,0,2,6,
     1,0,0,9,0,4,0,0,0,0,5,0,0,0,0,0,4,0,0,0,0,5,0,7,0,0,9,
     9,2,0,1,0,8,0,0,0,0,3,4,0,5,9,0,0,0,5,0,7,0,0,0,0,0,0],
    [8,0,0,0,0,0,0,0,0,0,0,3,6,0,0,0,0,0,0,7,0,0,9,0,2,0,0,
     0,5,0,0,0,7,0,0,0,0,0,0,0,4,5,7,0,0,0,0,0,1,0,0,0,3,0,
     0,0,1,0,0,0,0,6,8,0,0,8,5,0,0,0,1,0,0,9,0,0,0,0,4,0,0],
);

sub solve {
    my ($puzzle) = @_;
    my @grid = @$puzzle;
    my @rows = (0) x 90;
    my @cols = (0) x 90;
    my @boxes = (0) x 90;
    my @empty;
    for my $cell (0 .. 80) {
        my $r = int($cell / 9);
        my $c = $cell % 9;
        my $b = ($r - $r % 3) + int($c / 3);
        my $d = $grid[$cell];
        if ($d == 0) {
            push @empty, $cell;
        } else {
            $rows[$r * 10 + $d] = 1;
            $cols[$c * 10 + $d] = 1;
            $boxes[$b * 10 + $d] = 1;
        }
    }
    my $at = 0;
    my $steps = 0;
    while ($at >= 0 && $at < @empty) {
        my $cell = $empty[$at];
        my $r = int($cell / 9);
        my $c = $cell % 9;
        my $b = ($r - $r % 3) + int($c / 3);
        my $d = $grid[$cell];
        if ($d != 0) {
            $rows[$r * 10 + $d] = 0;
            $cols[$c * 10 + $d] = 0;
            $boxes[$b * 10 + $d] = 0;
        }
        $d += 1;
        while ($d <= 9 && ($rows[$r * 10 + $d] != 0 || $cols[$c * 10 + $d] != 0 || $boxes[$b * 10 + $d] != 0)) {
            $d += 1;
        }
        $steps += 1;
        if ($d <= 9) {
            $grid[$cell] = $d;
            $rows[$r * 10 + $d] = 1;
            $cols[$c * 10 + $d] = 1;
            $boxes[$b * 10 + $d] = 1;
            $at += 1;
        } else {
            $grid[$cell] = 0;
            $at -= 1;
        }
    }
    my $sum = 0;
    $sum += $grid[$_] * ($_ + 1) for 0 .. 80;
    return ($steps, $sum);
}

my $steps = 0;
my $checksum = 0;
for my $round (1 .. 4) {
    for my $puzzle (@puzzles) {
        my ($s, $c) = solve($puzzle);
        $steps += $s;
        $checksum += $c;
    }
}
print "$steps $checksum\n";
