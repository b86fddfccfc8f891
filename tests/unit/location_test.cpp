/*
 * Checks how a location reading becomes the JSON or error text a page receives, and when that
 * answer is sent. The first test calls answer_for directly. The others dispatch get_location
 * through a command registry, with a fake service that answers only when told to and a loop whose
 * clock the test moves. Each step therefore goes ask, then answer or advance, then a look at the
 * answer count and the last text.
 */
#include "location/location.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "commands/commands.h"
#include "location/commands.h"
#include "platform/fake/location_fake.h"

namespace nolu {
namespace {

using platform::LocationReading;
using Kind = LocationReading::Kind;

// Folds success and failure into one string, so a table row or a single comparison can cover
// either.
std::string shown(const Result<Json>& r) { return r ? r.value().dump() : "error: " + r.error(); }

TEST(LocationAnswer, EachReadingGivesItsAnswer) {
  struct Case {
    const char* what;
    LocationReading reading;
    std::string answer;
  };
  // A zero in one coordinate is a real place on the equator or the prime meridian; only both at
  // once are read as no position. A failed reading carries the service's own text, which is put
  // after a fixed prefix.
  const std::vector<Case> cases = {
      {"a position", {Kind::Position, 48.25, 16.5, ""}, R"({"latitude":48.25,"longitude":16.5})"},
      {"only the latitude is 0",
       {Kind::Position, 0.0, -122.5, ""},
       R"({"latitude":0.0,"longitude":-122.5})"},
      {"only the longitude is 0",
       {Kind::Position, 51.5, 0.0, ""},
       R"({"latitude":51.5,"longitude":0.0})"},
      {"exactly 0/0 means no position",
       {Kind::Position, 0.0, 0.0, ""},
       "error: no cached location available"},
      {"refused", {Kind::Denied, 0, 0, ""}, "error: location permission not granted"},
      {"nothing held", {Kind::NoPosition, 0, 0, ""}, "error: no cached location available"},
      {"service broke",
       {Kind::Failed, 0, 0, "The name org.freedesktop.GeoClue2 was not provided"},
       "error: location internal error: The name org.freedesktop.GeoClue2 was not provided"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(location::answer_for(c.reading)), c.answer) << c.what;
}

class GetLocation : public ::testing::Test {
 protected:
  GetLocation() { location::provide_location_commands(registry_); }
  // Runs before any member is destroyed, so the registry shuts down while the world it was used
  // with still exists.
  ~GetLocation() override { registry_.shutdown(); }

  void use_fake_service() {
    auto service = std::make_unique<platform::fake::FakeLocationService>(world_.platform.loop());
    // The platform takes ownership just below; this plain pointer lets the test steer the service
    // and count its requests.
    service_ = service.get();
    world_.platform.services().location = std::move(service);
  }

  // Sends the command; the answer lands in answer_ whenever it comes.
  void ask() {
    ASSERT_TRUE(registry_.dispatch(world_.shell,
                                   shell::Invocation{"main", "get_location", Json::object()},
                                   [this](Result<Json> r) {
                                     // The count is what reveals a second answer, since answer_
                                     // keeps only the latest text.
                                     ++answers_;
                                     answer_ = shown(r);
                                   }));
  }

  test::AppWorld world_;
  commands::CommandRegistry registry_;
  platform::fake::FakeLocationService* service_ = nullptr;
  int answers_ = 0;
  std::optional<std::string> answer_;
};

TEST_F(GetLocation, AnswersWhenTheServiceDoesWithoutHoldingTheLoop) {
  use_fake_service();
  ask();
  // The command returned with the question still open.
  EXPECT_EQ(answers_, 0);
  EXPECT_EQ(service_->open_requests(), 1u);
  // Half the bound passes without an answer, so the request must still be open for the reading
  // that follows.
  world_.platform.loop().advance(location::kLocationWait / 2);
  EXPECT_EQ(answers_, 0);

  ASSERT_TRUE(service_->answer({Kind::Position, 59.25, 18.0, ""}));
  world_.platform.loop().run_pending();
  EXPECT_EQ(answer_, R"({"latitude":59.25,"longitude":18.0})");

  // The bound no longer applies to an answered request.
  world_.platform.loop().advance(location::kLocationWait);
  // By now one and a half times the bound has passed since the question. A timer left running
  // would have raised the count to 2 or cancelled the request.
  EXPECT_EQ(answers_, 1);
  EXPECT_TRUE(service_->cancelled().empty());
}

TEST_F(GetLocation, NoAnswerWithinTheBoundMeansNoPositionAndTheRequestIsDropped) {
  use_fake_service();
  ask();
  // One millisecond short of the bound nothing has happened; the next one brings the answer, so
  // the limit falls exactly at kLocationWait.
  world_.platform.loop().advance(location::kLocationWait - std::chrono::milliseconds(1));
  EXPECT_EQ(answers_, 0);
  world_.platform.loop().advance(std::chrono::milliseconds(1));
  EXPECT_EQ(answer_, "error: no cached location available");
  EXPECT_EQ(service_->cancelled().size(), 1u);
  // A late answer reaches nobody.
  EXPECT_FALSE(service_->answer({Kind::Position, 1.0, 2.0, ""}));
  world_.platform.loop().run_pending();
  EXPECT_EQ(answers_, 1);
}

TEST_F(GetLocation, OverlappingRequestsAreAnsweredEachOnce) {
  use_fake_service();
  ask();
  ask();
  EXPECT_EQ(service_->open_requests(), 2u);
  // One reading settles both open requests. Had either been left to the time limit, the last
  // answer would read "no cached location available" instead.
  service_->answer({Kind::Denied, 0, 0, ""});
  world_.platform.loop().run_pending();
  world_.platform.loop().advance(location::kLocationWait);
  EXPECT_EQ(answers_, 2);
  EXPECT_EQ(answer_, "error: location permission not granted");
}

TEST_F(GetLocation, WithoutAServiceItIsAnInternalError) {
  // No service was installed, and the answer is there as soon as dispatch returns, without pumping
  // the loop.
  ask();
  EXPECT_EQ(answer_, "error: location internal error: no location service in this build");
}

}  // namespace
}  // namespace nolu
