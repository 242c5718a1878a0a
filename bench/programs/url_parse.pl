my @urls = ("https://user:pw\@example.com:8443/a/b/c?x=1&y=two%20words&z=%E2%82%AC#frag",
            "http://example.org/index.html?q=search&lang=en",
            "ftp://files.example.net/pub/file.tar.gz",
            "https://example.com/path/to/page?id=42#section-2");
sub unescape { my $s = shift; $s =~ s/%([0-9A-Fa-f]{2})/chr(hex($1))/ge; return $s; }
my $total = 0;
for my $i (1 .. 100000) {
    my ($scheme, $authority, $path, $query, $fragment) =
        $urls[$i % 4] =~ m{^(?:([^:/?#]+)://)?([^/?#]*)([^?#]*)(?:\?([^#]*))?(?:#(.*))?$};
    my $host = $authority;
    $host =~ s/^.*@//;
    $host =~ s/:\d*$//;
    my %params;
    for my $piece (split /&/, $query // "") {
        next if $piece eq "";
        my ($name, $value) = split /=/, $piece, 2;
        $params{unescape($name)} = unescape($value // "");
    }
    $total += length($path) + scalar(keys %params) + length($host);
}
print "$total\n";
