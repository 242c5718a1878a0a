# A thousand runs of a program that does nothing, both outputs captured.
use strict;
use warnings;
use IPC::Open3;
use Symbol 'gensym';

open(my $null, '<', '/dev/null') or die;
my $succeeded = 0;
for (1 .. 1000) {
    my $pid = open3('<&' . fileno($null), my $out, my $err = gensym, 'true');
    my @out = <$out>;
    my @err = <$err>;
    waitpid($pid, 0);
    $succeeded++ if $? == 0;
}
print "$succeeded\n";
