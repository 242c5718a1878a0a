use strict;
use IO::Socket::INET;
use Socket qw(IPPROTO_TCP TCP_NODELAY);
my $server = IO::Socket::INET->new(LocalAddr => '127.0.0.1', LocalPort => 0, Listen => 128, ReuseAddr => 1) or die;
my $client = IO::Socket::INET->new(PeerAddr => '127.0.0.1', PeerPort => $server->sockport) or die;
my $peer = $server->accept or die;
for my $s ($client, $peer) { $s->autoflush(1); $s->setsockopt(IPPROTO_TCP, TCP_NODELAY, 1); binmode($s, ':encoding(UTF-8)'); }
my $total = 0;
for my $i (1 .. 100000) {
    print $client "line number $i\n";
    print $peer scalar(<$peer>);
    $total += length(scalar(<$client>));
}
print "$total\n";
