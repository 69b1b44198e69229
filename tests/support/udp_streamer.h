#pragma once
// ffmpeg sending a media file as MPEG-TS over UDP in real time, looping, for the engine tests
// and benchmarks: to a unicast or multicast address on this machine. Uses no test framework.
// Not thread-safe; one object per stream.
#include <sys/types.h>

#include <string>

namespace kvelo::test {

// A UDP port on 127.0.0.1 that was free a moment ago (bound to port 0 and read back).
int FreeUdpPort();

class UdpStreamer {
 public:
  // Starts `ffmpeg -re -stream_loop -1 -i file -c copy -f mpegts udp://host:port?...`. For a
  // multicast host the packets leave through 127.0.0.1 with a time-to-live of 1, so they
  // never reach another machine. Running() is false when ffmpeg could not be started.
  UdpStreamer(const std::string& file, const std::string& host, int port);
  ~UdpStreamer();  // ends ffmpeg
  UdpStreamer(const UdpStreamer&) = delete;
  UdpStreamer& operator=(const UdpStreamer&) = delete;

  bool Running() const;

 private:
  pid_t pid_ = -1;
};

// True for the IPv4 multicast range 224.0.0.0/4.
bool IsMulticastHost(const std::string& host);

// The number of sockets of this machine that joined the IPv4 group on the interface (from
// /proc/net/igmp); 0 when the group is not joined there.
int MulticastUsers(const std::string& interfaceName, const std::string& group);

}  // namespace kvelo::test
