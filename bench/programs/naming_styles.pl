use strict; use warnings;
sub words {
    my ($text) = @_;
    $text =~ s/([A-Z]+)([A-Z][a-z])/$1_$2/g;
    $text =~ s/([a-z])([A-Z])/$1_$2/g;
    return map { lc } grep { length } split(/[-_ \t\r\n]+/, $text);
}
sub snake { return join("_", words($_[0])); }
sub title { return join(" ", map { ucfirst } words($_[0])); }
my @names = ("parseHTTPResponse", "XMLParserState", "user_id-value", "getJSONData", "simple",
             "already_snake_case", "Title Case Words", "ABCDef", "version2Update", "x");
my $total = 0;
my $sample = "";
for my $i (1 .. 30000) {
    for my $name (@names) {
        $sample = snake($name . $i) . "|" . title($name);
        $total += length($sample);
    }
}
print "$total\n";
print "$sample\n";
