sub escape { my $s = shift; $s =~ s/([^A-Za-z0-9\-._~])/sprintf("%%%02X", ord($1))/ge; return $s; }
my $template = "https://api.example.com/users/{user}/repos?page={page}&per_page={per_page}&sort={sort}";
my $total = 0;
for my $i (1 .. 100000) {
    my %values = (user => "joe " . $i, page => $i, per_page => 50, sort => "updated");
    (my $url = $template) =~ s/\{(\w+)\}/escape($values{$1})/ge;
    $total += length($url);
}
print "$total\n";
