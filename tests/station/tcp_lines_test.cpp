// What the TCP link does with lines a station should never send: drops and logs them, and
// still answers the request a broken answer was for.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include "../support/loopback.h"
#include "daemon_harness.h"

namespace pellix::station {
namespace {

using testing::access;
using testing::pump_until;
using testing::RecordingActions;

// A station of the test's own: one listening socket, one client.
class FakeStation {
 public:
  FakeStation() : listen_(test::listen_loopback(port, 1)) {}
  ~FakeStation() {
    if (conn_ >= 0) close(conn_);
    close(listen_);
  }
  // True when a client connected in time (the one before is let go); its first line, the
  // token, is read.
  bool accept_one(int ms = 10000) {
    pollfd p{listen_, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return false;
    if (conn_ >= 0) close(conn_);
    conn_ = accept(listen_, nullptr, nullptr);
    hello = heard();
    return conn_ >= 0;
  }
  void say(const std::string& bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
      ssize_t n = ::send(conn_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return;
      off += static_cast<size_t>(n);
    }
  }
  // The next command line the client sent.
  Value heard() {
    std::string line;
    char c;
    while (recv(conn_, &c, 1, 0) == 1 && c != '\n') line += c;
    return parse(line).value_or(Value());
  }
  int port = 0;
  Value hello;  // the client's first line

 private:
  int listen_ = -1;
  int conn_ = -1;
};

TEST(TcpLines, MalformedAndOversizedLinesAreDroppedAndLogged) {
  FakeStation fake;
  std::vector<std::string> logged;
  TcpOptions o;
  o.log = [&](const std::string& l) { logged.push_back(l); };
  o.max_line = 4096;
  o.token = std::string(64, 'c');
  o.seat = "desk-2";
  auto client = tcp("127.0.0.1", fake.port, o);
  RecordingActions actions;
  auto link = client->link_for(access("chat"), actions);
  fake.accept_one();
  EXPECT_EQ(fake.hello, (Value{{"token", std::string(64, 'c')}, {"seat", "desk-2"}}));
  fake.say(R"({"event":"state","data":{"me":{"callsign":"K1BAD","session":3}}})"
           "\n");
  ASSERT_TRUE(pump_until(*client, [&] { return client->ready(); }));

  int markers = 0;
  link->on("marker", [&](const Value&) { ++markers; });
  const std::string bad[] = {
      "{{{ not json",
      "[1,2,3]",
      R"({"id":"seven","result":{}})",
      R"({"event":5,"data":{}})",
      R"({"event":"marker","data":[1]})",
      R"({"event":"no_such_event","data":{}})",
      R"({"id":999,"result":{}})",
      "\xff\xfe\x00garbage",
      std::string(10000, 'x'),  // past the bound
      R"({"event":"state","data":{"me":"nonsense","stations":{"a":1}}})",
  };
  for (const auto& line : bad) fake.say(line + "\n");
  // An oversized line that comes in pieces, then a good event right behind it.
  fake.say("{\"event\":\"marker\",\"data\":{\"pad\":\"" + std::string(6000, 'y'));
  fake.say(
      "\"}}\n"
      R"({"event":"marker","data":{"key":"chat:seat","value":1}})"
      "\n");
  ASSERT_TRUE(pump_until(*client, [&] { return markers == 1; }));
  EXPECT_EQ(link->me().callsign, "K1BAD");
  EXPECT_TRUE(client->connected());
  int dropped = 0;
  for (auto& l : logged) dropped += l.find("dropped") != std::string::npos;
  EXPECT_GE(dropped, 10);

  // A broken answer to a real request still answers it, once.
  std::vector<std::string> errors;
  ASSERT_TRUE(link->request("get_status", {},
                            [&](const Value& r, const std::string& e) {
                              EXPECT_TRUE(r.is_null());
                              errors.push_back(e);
                            })
                  .ok);
  Value cmd = fake.heard();
  ASSERT_EQ(text(cmd, "cmd"), "get_status");
  int64_t id = whole(cmd, "id");
  fake.say("{\"id\":" + std::to_string(id) + ",\"result\":[\"not a record\"]}\n");
  fake.say("{\"id\":" + std::to_string(id) + ",\"result\":{}}\n");  // a second answer
  ASSERT_TRUE(pump_until(*client, [&] { return !errors.empty(); }));
  client->poll();
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("malformed"), std::string::npos);
}

TEST(TcpLines, ADeeplyNestedLineIsDroppedBeforeItBecomesATree) {
  FakeStation fake;
  std::vector<std::string> logged;
  TcpOptions o;
  o.log = [&](const std::string& l) { logged.push_back(l); };
  auto client = tcp("127.0.0.1", fake.port, o);
  RecordingActions actions;
  auto link = client->link_for(access("chat"), actions);
  int markers = 0;
  link->on("marker", [&](const Value&) { ++markers; });
  fake.accept_one();
  fake.say(R"({"event":"state","data":{"me":{"callsign":"K1DEP","session":3}}})"
           "\n");
  ASSERT_TRUE(pump_until(*client, [&] { return client->ready(); }));
  // 600 KB, under the line bound; copying its data as a tree would exhaust the stack.
  fake.say(R"({"event":"marker","data":{"deep":)" + std::string(300000, '[') +
           std::string(300000, ']') + "}}\n");
  fake.say(R"({"event":"marker","data":{"key":"chat:seat","value":1}})"
           "\n");
  ASSERT_TRUE(pump_until(*client, [&] { return markers == 1; }));
  EXPECT_TRUE(client->connected());
  bool told = false;
  for (auto& l : logged) told |= l.find("nested deeper than 64 levels") != std::string::npos;
  EXPECT_TRUE(told);
}

// Whether this process holds a connection to `port` with TCP keepalive on.
bool keepalive_to(int port) {
  DIR* d = opendir("/proc/self/fd");
  bool on = false;
  while (dirent* e = d ? readdir(d) : nullptr) {
    int fd = std::atoi(e->d_name);
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0 ||
        peer.sin_family != AF_INET || ntohs(peer.sin_port) != port)
      continue;
    int v = 0;
    len = sizeof v;
    on |= getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &v, &len) == 0 && v;
  }
  if (d) closedir(d);
  return on;
}

TEST(TcpLines, AStationThatSaysNothingIsDialedAgain) {
  FakeStation fake;
  std::vector<std::string> logged;
  TcpOptions o;
  o.log = [&](const std::string& l) { logged.push_back(l); };
  o.first_line_timeout_s = 0.3;
  o.backoff_min_s = 0.05;
  auto client = tcp("127.0.0.1", fake.port, o);
  ASSERT_TRUE(fake.accept_one());
  EXPECT_TRUE(keepalive_to(fake.port));
  // Taken from the listen queue but never spoken to: the client hangs up and dials again.
  ASSERT_TRUE(fake.accept_one(5000));
  client->poll();
  EXPECT_FALSE(client->connected());
  ASSERT_FALSE(logged.empty());
  EXPECT_NE(logged[0].find("said nothing for 0.3 s; connecting again"), std::string::npos)
      << logged[0];
  // Once the station speaks, silence is no reason to leave.
  fake.say(R"({"event":"state","data":{"me":{"callsign":"K1SIL","session":3}}})"
           "\n");
  ASSERT_TRUE(pump_until(*client, [&] { return client->ready(); }));
  EXPECT_FALSE(fake.accept_one(800));
  EXPECT_TRUE(client->connected());
}

}  // namespace
}  // namespace pellix::station
