// The simulated air between stations of one user: its folder, whose entries are never
// followed; frames signed with the air's key, the others dropped; and a flood of frames
// taken a bounded number at a time.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "daemon_harness.h"
#include "pellix/station/sim.h"
#include "sim/udp_air.h"

namespace pellix::station {
namespace {

// The runtime folder of a test's own, for as long as the test runs.
class RuntimeFolder {
 public:
  RuntimeFolder() {
    char dir[] = "/tmp/pellix-run-XXXXXX";
    path = mkdtemp(dir) ? dir : "";
    const char* was = std::getenv("XDG_RUNTIME_DIR");
    if (was) before_ = was;
    had_ = was != nullptr;
    setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
  }
  ~RuntimeFolder() {
    if (had_)
      setenv("XDG_RUNTIME_DIR", before_.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(path);
  }
  std::string path;

 private:
  std::string before_;
  bool had_ = false;
};

class CountingSeat : public Seat {
 public:
  void answer(int64_t id, const Value& result, const std::string& error) override {
    answers[id] = error.empty() ? result : Value{{"error", error}};
  }
  void event(const std::string& name, const Value&) override { ++events[name]; }
  std::map<int64_t, Value> answers;
  std::map<std::string, int> events;
};

// A station on the air with a seat of its own, on a hand-driven clock.
struct OnAir {
  OnAir(const std::string& call, const std::string& air)
      : station(options(call)), radio(air, station) {
    session = station.attach(seat);
  }
  static SimOptions options(const std::string& call) {
    SimOptions o;
    o.callsign = call;
    o.traffic = false;
    o.clock = std::make_shared<ManualClock>();
    o.log = [](const std::string&) {};
    return o;
  }
  Value ask(const std::string& cmd, const Value& params) {
    station.command(session, ++id, cmd, params);
    return seat.answers[id];
  }
  void advance(int64_t ms) {
    static_cast<ManualClock&>(station.clock()).advance(ms);
    station.run_due();
  }
  SimStation station;
  UdpAir radio;
  CountingSeat seat;
  int64_t session = 0, id = 0;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(AirFolder, IsOursAloneAndWhatIsPlantedInItIsNeverFollowed) {
  RuntimeFolder run;
  std::string air = testing::fresh_air();
  std::string dir = air_folder(air);
  EXPECT_EQ(dir, run.path + "/pellix-air-" + air);
  std::string victim = run.path + "/victim";
  std::ofstream(victim) << "keep me";
  // Links under every name a member's port may take, waiting for the next member.
  int lo = 32768, hi = 60999;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> lo >> hi;
  for (int port = lo; port <= hi; ++port)
    symlink(victim.c_str(), (dir + "/" + std::to_string(port)).c_str());

  {
    OnAir a("K1AAA", air);
    struct stat st {};
    std::string entry = dir + "/" + std::to_string(a.radio.port());
    ASSERT_EQ(lstat(entry.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(slurp(entry), std::to_string(getpid()) + "\n");
    ASSERT_EQ(lstat((dir + "/key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Sending strikes the planted entries off without reading through them.
    a.radio.transmit(Value{{"type", "line"}, {"from", "K1AAA"}, {"text", "hello"}});
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);  // key, us
  }
  EXPECT_EQ(slurp(victim), "keep me");
  EXPECT_FALSE(std::filesystem::exists(dir));  // the last member took it along

  // A folder others may enter, or a key that is a link, is not joined.
  std::filesystem::create_directory(dir);
  chmod(dir.c_str(), 0755);
  EXPECT_THROW(OnAir("K1AAA", air), std::runtime_error);
  chmod(dir.c_str(), 0700);
  symlink(victim.c_str(), (dir + "/key").c_str());
  EXPECT_THROW(OnAir("K1AAA", air), std::runtime_error);
  EXPECT_EQ(slurp(victim), "keep me");
  // A runtime folder open to others is passed over for one of our own.
  chmod(run.path.c_str(), 0777);
  EXPECT_EQ(air_folder("elsewhere"),
            "/tmp/pellix-" + std::to_string(geteuid()) + "/pellix-air-elsewhere");
  rmdir(air_folder("elsewhere").c_str());
}

TEST(AirFrames, AFrameWithoutTheAirsSignatureIsDroppedAndCounted) {
  RuntimeFolder run;
  std::string air = testing::fresh_air();
  OnAir a("K1AAA", air), b("K2BBB", air);
  Value sent = a.ask("send_chat", Value{{"to", "K2BBB"}, {"text", "are you there?"}});
  int64_t id = whole(sent, "id");
  ASSERT_GT(id, 0);
  a.advance(1600);  // on the air
  Value line = record(a.ask("get_message", Value{{"id", id}}), "message");
  ASSERT_EQ(text(line, "mark"), "on_air");
  std::string ack = dump(Value{{"type", "ack"},
                               {"from", "K2BBB"},
                               {"to", "K1AAA"},
                               {"content_id", text(line, "content_id")}});

  // Anyone on this computer can send to the port; without the key the ack is not believed.
  int raw = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(a.radio.port()));
  for (const std::string& forged : {ack, std::string(32, '\0') + ack, std::string("x")})
    sendto(raw, forged.data(), forged.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  close(raw);
  EXPECT_EQ(a.radio.pump(), 3u);
  EXPECT_EQ(a.radio.refused(), 3);
  EXPECT_EQ(whole(record(a.ask("get_diagnostics", Value::object()), "status"), "frames_refused"),
            3);
  EXPECT_EQ(text(record(a.ask("get_message", Value{{"id", id}}), "message"), "mark"), "on_air");

  // The same ack from a station of the air is.
  b.radio.transmit(*parse(ack));
  EXPECT_EQ(a.radio.pump(), 1u);
  EXPECT_EQ(a.radio.refused(), 3);
  EXPECT_EQ(text(record(a.ask("get_message", Value{{"id", id}}), "message"), "mark"), "acked");
}

TEST(AirFrames, AFloodIsTakenABoundedNumberATurnWithOneStateEventEach) {
  RuntimeFolder run;
  std::string air = testing::fresh_air();
  OnAir a("K1AAA", air), b("K2BBB", air);
  const size_t kFlood = 100;
  for (size_t i = 0; i < kFlood; ++i) {
    b.radio.transmit(Value{{"type", "line"},
                           {"from", "K2BBB"},
                           {"to", "0CQCQCQ"},
                           {"text", "flood " + std::to_string(i)},
                           {"content_id", "c" + std::to_string(i)}});
  }
  a.seat.events.clear();
  std::vector<size_t> turns;
  while (size_t taken = a.radio.pump()) {
    turns.push_back(taken);
    a.station.run_due();
    // The seat is served between turns, and has had one state event a turn.
    EXPECT_EQ(whole(a.ask("get_status", Value::object()), "seats"), 1);
    EXPECT_EQ(a.seat.events["state"], static_cast<int>(turns.size()));
  }
  EXPECT_EQ(turns, (std::vector<size_t>{kAirFramesPerPump, kFlood - kAirFramesPerPump}));
  EXPECT_EQ(a.seat.events["chat"], static_cast<int>(kFlood));  // every line still heard
}

}  // namespace
}  // namespace pellix::station
