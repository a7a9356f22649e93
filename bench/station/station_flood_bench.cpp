// A daemon's seat while its simulated air is flooded: one thread sends signed line frames
// to the daemon's air port as fast as it can, while a seat asks `get_status` every 20 ms.
// Prints the frames sent and taken (the socket's buffer drops the rest), the seat's answers
// and their round trips, and the `state` events the seat was sent (one a turn of the
// daemon's loop, not one a frame).
// Usage: station_flood_bench [seconds] (default 10)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "daemon_harness.h"
#include "pellix/station/secrets.h"
#include "sim/udp_air.h"

namespace {

using namespace pellix;
using namespace pellix::station;
using Steady = std::chrono::steady_clock;

double ms_since(Steady::time_point t) {
  return std::chrono::duration<double, std::milli>(Steady::now() - t).count();
}

// The daemon's port on the air, once it has listed itself.
int air_port(const std::string& folder) {
  for (int i = 0; i < 500; ++i) {
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(folder, ec)) {
      std::string n = e.path().filename();
      if (!n.empty() && n.find_first_not_of("0123456789") == std::string::npos) return std::stoi(n);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

void flood(const std::string& key, int port, const std::atomic<bool>& stop, int64_t& sent) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(port));
  unsigned char tag[EVP_MAX_MD_SIZE];
  unsigned int tag_len = 0;
  for (int64_t i = 0; !stop; ++i) {
    std::string frame = dump(Value{{"type", "line"},
                                   {"from", "K2FLD"},
                                   {"to", "0CQCQCQ"},
                                   {"text", "flood " + std::to_string(i)},
                                   {"content_id", "c" + std::to_string(i)}});
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(frame.data()), frame.size(), tag, &tag_len);
    std::string datagram = std::string(reinterpret_cast<char*>(tag), tag_len) + frame;
    sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ++sent;
  }
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  std::string air = station::testing::fresh_air();
  station::testing::Daemon d({"--call", "K1FLD", "--air", air, "--no-traffic", "--no-bots"});
  if (d.port() <= 0) {
    std::fprintf(stderr, "the daemon did not start\n");
    return 1;
  }
  std::string folder = air_folder(air);
  int port = air_port(folder);
  std::string error;
  auto key = read_secret(folder + "/key", error);
  if (!port || !key) {
    std::fprintf(stderr, "the daemon is not on the air: %s\n", error.c_str());
    return 1;
  }
  station::testing::RawSeat seat(d.port());
  seat.say(dump(Value{{"token", d.token()}}));
  seat.command(1, "get_status");

  std::atomic<bool> stop{false};
  int64_t sent = 0;
  std::thread flooder(flood, *key, port, std::cref(stop), std::ref(sent));
  std::vector<double> trips;
  int64_t states = 0, lost = 0;
  auto start = Steady::now();
  for (int64_t id = 2; ms_since(start) < seconds * 1000; ++id) {
    auto asked = Steady::now();
    seat.say(dump(Value{{"id", id}, {"cmd", "get_status"}, {"params", Value::object()}}));
    bool answered = false;
    while (auto line = seat.next(5)) {
      if (text(*line, "event") == "state") ++states;
      if (whole(*line, "id") == id) {
        answered = true;
        break;
      }
    }
    if (!answered) {
      ++lost;
      break;  // dropped, or starved past 5 s
    }
    trips.push_back(ms_since(asked));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  stop = true;
  flooder.join();
  Value diagnostics = record(seat.command(1 << 30, "get_diagnostics"), "result");
  std::sort(trips.begin(), trips.end());
  auto at = [&](double q) {
    return trips.empty() ? 0.0 : trips[std::min(trips.size() - 1, size_t(q * trips.size()))];
  };
  std::printf("flood: %lld frames in %.0f s (%.0f a second)\n", (long long)sent, seconds,
              sent / seconds);
  std::printf(
      "seat: %zu answers, %lld lost; round trip median %.1f ms, 99th %.1f ms, max %.1f ms\n",
      trips.size(), (long long)lost, at(0.5), at(0.99), trips.empty() ? 0 : trips.back());
  std::printf("frames the station took: %lld; state events at the seat: %lld\n",
              (long long)whole(record(diagnostics, "status"), "frames_rx"), (long long)states);
  return 0;
}
