use strict;
use File::Temp qw(tempdir);
my $d = tempdir(CLEANUP => 1);
sub slurp { my ($path, $layer) = @_; open(my $f, "<$layer", $path) or die; local $/; my $all = <$f>; return $all; }
sub spew { my ($path, $layer, $data) = @_; open(my $f, ">$layer", $path) or die; print $f $data; close($f) or die; }
spew("$d/bytes", ':raw', slurp($ARGV[0], ':raw'));
spew("$d/text", ':encoding(UTF-8)', slurp("$d/bytes", ':encoding(UTF-8)'));
print -s "$d/text", "\n";
