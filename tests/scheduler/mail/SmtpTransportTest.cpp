// Mails to a real server.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <string>
#include <thread>

#include <scheduler/SmtpTransport.h>
#include <scheduler/Units.h>
#include "MailServer.h"

namespace mesk::host {
namespace {

using Json = nlohmann::json;

/// A socket that listens on 127.0.0.1.
class Listener {
 public:
  Listener() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(socket_.get(), 8) != 0 ||
        ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      throw std::runtime_error("no socket");
    }
    port_ = ntohs(address.sin_port);
  }
  std::string url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }
  UniqueFd accept() const { return UniqueFd(::accept(socket_.get(), nullptr, nullptr)); }
  void close() { socket_.reset(); }

 private:
  UniqueFd socket_;
  int port_ = 0;
};

PostedMessage posted(long long id, const std::string& address = "ann@example.org") {
  PostedMessage result;
  result.id = id;
  result.message.recipient = "Ann";
  result.message.address = address;
  result.message.sender = "ADA";
  result.message.subject = "Bericht für März";
  result.message.body = ".\n..dots\nGrüße\n";
  return result;
}

class SmtpTransportTest : public testing::Test {
 protected:
  SmtpOptions options(const std::string& url) const {
    SmtpOptions result;
    result.url = url;
    result.from = "mesk@example.org";
    result.idSpace = "space";
    return result;
  }

  Scratch scratch_;
};

TEST_F(SmtpTransportTest, MailsArriveAsTheyWereWritten) {
  MailServer server(scratch_);
  SmtpTransport transport(options(server.url()));
  for (const long long id : {1, 2}) {
    const SendResult result = transport.send(posted(id, "ann" + std::to_string(id) + "@example.org"));
    EXPECT_EQ(result.kind, SendResult::kSent) << result.why;
  }
  transport.rest();
  EXPECT_EQ(transport.send(posted(3)).kind, SendResult::kSent);
  const Json mails = server.mails();
  ASSERT_EQ(mails.size(), 3U) << mails;
  EXPECT_EQ(mails[1]["envelope"], (Json{"mesk@example.org", "ann2@example.org"}));
  EXPECT_EQ(mails[1]["addresses"], (Json{"mesk@example.org", "ann2@example.org"}));
  EXPECT_EQ(mails[1]["names"], (Json{"ADA", "Ann"}));
  EXPECT_EQ(mails[1]["subject"], "Bericht für März");
  EXPECT_EQ(mails[1]["body"], ".\n..dots\nGrüße\n");
  EXPECT_EQ(mails[1]["id"], "<mesk.space.2@example.org>");
  EXPECT_EQ(mails[1]["defects"], Json::array());
}

TEST_F(SmtpTransportTest, ARepeatedMessageIsKnownByItsID) {
  MailServer server(scratch_);
  for (int i = 0; i < 2; ++i) {
    SmtpTransport transport(options(server.url()));
    EXPECT_EQ(transport.send(posted(9)).kind, SendResult::kSent);
  }
  const Json mails = server.mails();
  ASSERT_EQ(mails.size(), 2U);
  EXPECT_EQ(mails[0]["id"], mails[1]["id"]);
}

TEST_F(SmtpTransportTest, WhatTheServerSaysToARecipientOrATextIsAboutThatMessage) {
  MailServer server(scratch_);
  SmtpTransport transport(options(server.url()));
  server.refuse(scratch_, "gone@example.org 550 5.1.1 nobody here\nfull@example.org 452 4.2.2 mailbox full\n");
  SendResult result = transport.send(posted(1, "gone@example.org"));
  EXPECT_EQ(result.kind, SendResult::kRefused);
  EXPECT_EQ(result.why, "the server said: 550 5.1.1 nobody here");
  result = transport.send(posted(2, "full@example.org"));
  EXPECT_EQ(result.kind, SendResult::kLater);
  EXPECT_EQ(result.why, "the server said: 452 4.2.2 mailbox full");
  EXPECT_EQ(transport.send(posted(3)).kind, SendResult::kSent) << "the next one goes through";
  server.refuse(scratch_, "DATA 554 5.7.1 no such talk\n");
  result = transport.send(posted(4));
  EXPECT_EQ(result.kind, SendResult::kRefused);
  EXPECT_EQ(result.why, "the server said: 554 5.7.1 no such talk");
  server.refuse(scratch_, "DATA 451 4.3.0 later\n");
  EXPECT_EQ(transport.send(posted(5)).kind, SendResult::kLater);
  EXPECT_EQ(server.mails().size(), 1U);
}

TEST_F(SmtpTransportTest, ARefusedSenderIsNoMessagesFault) {
  MailServer server(scratch_);
  SmtpTransport transport(options(server.url()));
  server.refuse(scratch_, "FROM 550 5.7.1 not from you\n");
  const SendResult result = transport.send(posted(1));
  EXPECT_EQ(result.kind, SendResult::kUnreachable);
  EXPECT_EQ(result.why, "the server does not take the sender: 550 5.7.1 not from you");
}

TEST_F(SmtpTransportTest, WhereNobodyListensIsTriedLater) {
  Listener listener;
  SmtpTransport transport(options(listener.url()));
  listener.close();
  const SendResult result = transport.send(posted(1));
  EXPECT_EQ(result.kind, SendResult::kUnreachable);
  EXPECT_NE(result.why, "");
}

TEST_F(SmtpTransportTest, AServerThatHangsUpIsTriedLater) {
  Listener listener;
  SmtpTransport transport(options(listener.url()));
  std::thread server([&] { listener.accept(); });
  const SendResult result = transport.send(posted(1));
  server.join();
  EXPECT_EQ(result.kind, SendResult::kUnreachable) << result.why;
}

TEST_F(SmtpTransportTest, AServerThatSaysNothingHoldsNoStopUp) {
  Listener listener;
  SmtpTransport transport(options(listener.url()));
  UniqueFd accepted;
  std::thread interrupter([&] {
    accepted = listener.accept();
    transport.interrupt();
  });
  EXPECT_EQ(transport.send(posted(1)).kind, SendResult::kInterrupted);
  interrupter.join();
  EXPECT_EQ(transport.send(posted(2)).kind, SendResult::kInterrupted) << "and no other is begun";
  transport.rest();
}

TEST_F(SmtpTransportTest, AServerThatStopsTalkingHoldsNoRestUp) {
  Listener listener;
  SmtpTransport transport(options(listener.url()));
  UniqueFd connection;
  std::thread server([&] {
    connection = listener.accept();
    const auto say = [&](const char* text) { (void)!::write(connection.get(), text, std::strlen(text)); };
    std::string heard;
    const auto hear = [&](const char* until) {
      std::array<char, 4096> bytes{};
      while (heard.find(until) == std::string::npos) {
        const ssize_t count = ::read(connection.get(), bytes.data(), bytes.size());
        if (count <= 0) return;
        heard.append(bytes.data(), static_cast<std::size_t>(count));
      }
      heard.clear();
    };
    say("220 sink\r\n");
    hear("EHLO");
    say("250 sink\r\n");
    hear("MAIL");
    say("250 ok\r\n");
    hear("RCPT");
    say("250 ok\r\n");
    hear("DATA");
    say("354 go\r\n");
    hear("\r\n.\r\n");
    say("250 taken\r\n");
  });
  EXPECT_EQ(transport.send(posted(1)).kind, SendResult::kSent);
  server.join();
  transport.rest();
}

TEST_F(SmtpTransportTest, ALoginOpensAServerThatAsksForOne) {
  const std::string login = scratch_.write("login", "ada\nhunter2-secret\n");
  MailServer server(scratch_, {"--login", login});
  const SendResult none = SmtpTransport(options(server.url())).send(posted(1));
  EXPECT_EQ(none.kind, SendResult::kUnreachable) << none.why;

  SmtpOptions with = options(server.url());
  with.user = "ada";
  with.passwordFile = scratch_.write("password", "wrong-secret\n");
  SmtpTransport transport(with);
  const SendResult wrong = transport.send(posted(1));
  EXPECT_EQ(wrong.kind, SendResult::kUnreachable);
  EXPECT_EQ(wrong.why, "the server refused to work, with code 535");

  scratch_.write("password", "hunter2-secret\n");
  const SendResult right = transport.send(posted(1));
  EXPECT_EQ(right.kind, SendResult::kSent) << "the password is read anew: " << right.why;
  EXPECT_EQ(server.mails().size(), 1U);

  std::filesystem::remove(with.passwordFile);
  const SendResult unread = transport.send(posted(2));
  EXPECT_EQ(unread.kind, SendResult::kUnreachable);
  EXPECT_NE(unread.why.find(with.passwordFile), std::string::npos) << unread.why;
}

TEST_F(SmtpTransportTest, OptionsThatCannotBeRightAreRefused) {
  const auto refusal = [](SmtpOptions options) -> std::string {
    try {
      SmtpTransport transport(std::move(options));
    } catch (const FormatError& refused) {
      return refused.what();
    }
    return "accepted";
  };
  const SmtpOptions good = options("smtp://127.0.0.1:25");
  EXPECT_EQ(refusal(good), "accepted");
  EXPECT_EQ(refusal(options("smtps://mail.example.org")), "accepted");
  for (const char* url : {"", "mail.example.org", "http://mail.example.org", "smtp://", "smtp://ada:secret@mail",
                          "smtp://ada@mail", "smtp://mail/name", "smtp://mail?x", "smtp://mail:99999"}) {
    EXPECT_EQ(refusal(options(url)), "--smtp: smtp://HOST[:PORT] or smtps://HOST[:PORT] is expected") << url;
  }
  SmtpOptions wrong = good;
  wrong.from = "mesk";
  EXPECT_EQ(refusal(wrong), "--mail-from: an address like mesk@example.org is expected");
  wrong = good;
  wrong.user = "ada";
  EXPECT_EQ(refusal(wrong), "--smtp-user and --smtp-password-file belong together");
  wrong.passwordFile = scratch_.at("missing");
  EXPECT_EQ(refusal(wrong), "--smtp-password-file: " + scratch_.at("missing") + ": No such file or directory");
}

}  // namespace
}  // namespace mesk::host
