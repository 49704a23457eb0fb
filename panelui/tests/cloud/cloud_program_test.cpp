// The control program as a process with the cloud on a broker of the test's own: it logs in with
// its serial-derived identity once the carrier is up, runs a framed command published to its
// command topic and publishes the answer on its update topic; the login constant and the password
// never reach its output.
#include <gtest/gtest.h>

#include <string>

#include "panelui/cloud/cloud_mqtt.h"
#include "panelui/tests/support/panel_program.h"

using namespace panel_testing;

namespace {

constexpr const char* kSerial = "ABCDEFGHIJKLMNOPQRST";

TEST(CloudProgram, AnswersACloudCommandOnItsUpdateTopic) {
    PanelProgram program;
    ProgramCloud cloud(program, kSerial);
    ASSERT_TRUE(cloud.ok());
    ASSERT_TRUE(program.start("cpanel"));

    EXPECT_TRUE(testing_support::wait_until(
        [&] { return cloud.broker().log().find(cloud.client_id()) != std::string::npos; },
        kProgramWait))
        << cloud.broker().log() << program.output();
    ASSERT_TRUE(cloud.wait_subscribed()) << cloud.broker().log();

    const std::string answer = cloud.run(0xE1, 3, 48, "{}");
    ASSERT_FALSE(answer.empty()) << program.output();
    EXPECT_NE(answer.find("\"devicename\":\"pemo_dax\""), std::string::npos) << answer;
    EXPECT_NE(answer.find(std::string("\"serialnumber\":\"") + kSerial), std::string::npos);
    EXPECT_EQ(answer.back(), 'a');

    const std::string password =
        cloud_identity_make("pemo_dax", kSerial, kProgramCloudKey).password;
    const std::string output = program.output();
    EXPECT_EQ(output.find(kProgramCloudKey), std::string::npos);
    EXPECT_EQ(output.find(password), std::string::npos);
    EXPECT_EQ(cloud.broker().log().find(password), std::string::npos);
}

}  // namespace
