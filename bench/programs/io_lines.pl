use strict;
open(my $raw, '<:raw', $ARGV[0]) or die;
my @raw = <$raw>;
open(my $text, '<:encoding(UTF-8)', $ARGV[0]) or die;
my @text = <$text>;
print scalar(@raw), " ", scalar(@text), "\n";
