sub unescape { my $s = shift; $s =~ s/%([0-9A-Fa-f]{2})/chr(hex($1))/ge; utf8::decode($s); return $s; }
my $total = 0;
for my $i (1 .. 100000) {
    $total += length(unescape("name%20" . $i . "%2F%3F%26%3D%41%7e"));
}
print "$total\n";
