# 100 MB through a two-stage pipeline: one select loop relays the first
# stage's output to the second and keeps it, and collects the rest.
use strict;
use warnings;
use IPC::Open3;
use IO::Select;
use Symbol 'gensym';

open(my $null, '<', '/dev/null') or die;
my $first = open3('<&' . fileno($null), my $first_out, my $first_err = gensym, 'head', '-c', '104857600', '/dev/zero');
my $second = open3(my $second_in, my $second_out, my $second_err = gensym, 'wc', '-c');
$SIG{PIPE} = 'IGNORE';

my ($captured, $pending, $errors, $counted) = ('', '', '', '');
my $readers = IO::Select->new($first_out, $first_err, $second_out, $second_err);
my $writers = IO::Select->new();
my %sink = ($first_err => \$errors, $second_out => \$counted, $second_err => \$errors);
while ($readers->count || $writers->count) {
    my ($readable, $writable) = IO::Select->select($readers, $writers, undef);
    for my $fh (@$writable) {
        my $written = syswrite($second_in, $pending);
        substr($pending, 0, $written, '');
        if ($pending eq '') {
            $writers->remove($second_in);
            $readers->add($first_out) if $first_out->opened;
        }
    }
    for my $fh (@$readable) {
        my $count = sysread($fh, my $chunk, 65536);
        if (!$count) {
            $readers->remove($fh);
            if ($fh == $first_out) {
                close $first_out;
                close $second_in if $pending eq '';
            }
            next;
        }
        if ($fh == $first_out) {
            $captured .= $chunk;
            $pending = $chunk;
            $readers->remove($first_out);
            $writers->add($second_in);
        } else {
            ${ $sink{$fh} } .= $chunk;
        }
    }
}
waitpid($first, 0);
waitpid($second, 0);
my ($bytes) = $counted =~ /(\d+)/;
print "$bytes\n";
utf8::decode(my $text = $captured);
print length($text), "\n";
