use utf8;
sub escape { my $s = shift; utf8::encode($s); $s =~ s/([^A-Za-z0-9\-._~])/sprintf("%%%02X", ord($1))/ge; return $s; }
my $total = 0;
for my $i (1 .. 100000) {
    $total += length(escape("name " . $i . "/é?&=~"));
}
print "$total\n";
