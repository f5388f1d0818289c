// The whole settings search against real components: one row per way of finding a server and one
// per failure, each printed with the settings found and the time taken.
#include "SearchWorld.h"
#include "account/SettingsSearch.h"
#include "platform/QtSocket.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The expected outcome of one search. The defaults let a failure row stop after Note. Host to
// Detail are compared only when Found is true, but a non-empty Note is checked in every row.
struct TRow {
  const char* Name;
  const char* Address;
  bool Found;
  const char* Host = "";
  int Port = 0;
  int Security = 0;
  const char* User = "";
  TFoundSettings::TSource Source = TFoundSettings::srcNone;
  bool ClearText = false;
  const char* Note = "";       // a note (or the failure) must say this
  const char* Provider = "";
  // Compared with MinIntervalMinutes, so it is a count of minutes; 0 where the row gives none.
  int MinInterval = 0;
  // Matched as a substring. An empty Detail always passes, since find("") returns 0.
  const char* Detail = "";     // the source's detail must hold this
};

// Lets gtest print a row by its name rather than as raw bytes.
void PrintTo(const TRow& row, std::ostream* out) { *out << row.Name; }

class SettingsSearchTest : public testing::TestWithParam<TRow> {
protected:
  void SetUp() override
  {
    // An empty prefix means the prefix file could not be read, so the test stops here instead of
    // timing out on every row.
    ASSERT_FALSE(search_world::Prefix().isEmpty()) << "the search test servers are not running";
    // The servers' certificates are signed by the world's own authority, so TLS to them needs it
    // trusted.
    ASSERT_TRUE(TQtSocket::TrustAuthoritiesFrom(search_world::Authority()));
  }
  // Runs after every test, including failed ones, and passes an empty path in place of the world's
  // authority file.
  void TearDown() override { TQtSocket::TrustAuthoritiesFrom(""); }

  // Runs one search and waits for Finished up to 3 s past the deadline (12000 gives 15000 ms). It
  // expects exactly one Finished and nothing left running. Result is returned even when the wait
  // failed, so the row's checks still report what was found.
  static TFoundSettings Search(const std::string& address, int deadlineMs = 12000)
  {
    TSettingsSearch search;
    search.SetNameserver(search_world::Nameserver());
    search.SetDeadlineMs(deadlineMs);
    // The spy is made before Start so no emission of Finished can be missed.
    QSignalSpy finished(&search, &TSettingsSearch::Finished);
    search.Start(address);
    EXPECT_TRUE(finished.wait(deadlineMs + 3000)) << "the search did not end";
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(search.Running());
    return search.Result();
  }
};

// Joins the failure and each note on its own line, so a row's Note may match either of them.
std::string AllNotes(const TFoundSettings& found)
{
  std::string all = found.Failure;
  for (const std::string& note : found.Notes) all += "\n" + note;
  return all;
}

TEST_P(SettingsSearchTest, FindsWhatTheWorldSays)
{
  const TRow& row = GetParam();
  QElapsedTimer clock;
  clock.start();
  const TFoundSettings found = Search(row.Address);
  // Measured outside the search, so it also covers the delivery of Finished. found.ElapsedMs is
  // the search's own count.
  const qint64 ms = clock.elapsed();
  std::printf("%-34s %-22s -> %s %s:%d security %d user %s via %s (%s)%s, %.2f s\n", row.Name, row.Address,
              found.Found ? "found" : "NOT FOUND", found.Host.c_str(), found.Port, found.Security,
              found.UserName.c_str(), SourceKeyword(found.Source),
              found.Found ? found.SourceDetail.c_str() : found.Failure.c_str(), found.ClearText ? " CLEAR TEXT" : "",
              ms / 1000.0);
  for (const std::string& note : found.Notes) std::printf("    note: %s\n", note.c_str());

  EXPECT_EQ(found.Found, row.Found) << AllNotes(found);
  // The search ends at its 12 s deadline at the latest; the rest is room for a loaded machine.
  EXPECT_LE(found.ElapsedMs, 12000 + 1000) << "the whole search must end within 12 s";
  EXPECT_LT(ms, 15000) << "the search's end was not reported";
  // Note is a C string, so the check runs only when it is not empty.
  if (*row.Note) {
    EXPECT_NE(AllNotes(found).find(row.Note), std::string::npos) << AllNotes(found);
  }
  // A failed search must say why and must leave no host. The remaining fields are then not
  // compared.
  if (!row.Found) {
    EXPECT_FALSE(found.Failure.empty());
    EXPECT_TRUE(found.Host.empty());
    return;
  }
  EXPECT_EQ(found.Host, row.Host);
  EXPECT_EQ(found.Port, row.Port);
  EXPECT_EQ(found.Security, row.Security);
  EXPECT_EQ(found.UserName, row.User);
  EXPECT_EQ(found.Source, row.Source) << SourceKeyword(found.Source);
  EXPECT_EQ(found.ClearText, row.ClearText);
  EXPECT_EQ(found.ProviderName, row.Provider);
  EXPECT_EQ(found.MinIntervalMinutes, row.MinInterval);
  EXPECT_NE(found.SourceDetail.find(row.Detail), std::string::npos) << found.SourceDetail;
  EXPECT_FALSE(DescribeSource(found).isEmpty());
}

using S = TFoundSettings;
// Rows that find a server have a source, and rows that fail have srcNone. The rows for bad
// configuration files expect srcDnsSrv together with a note, so the search passes a rejected file
// over and goes on. The server without TLS is found with Security 0 and ClearText set instead of
// failing.
const TRow Rows[] = {
    // Each way of finding a server.
    {"table_gmail", "ann@gmail.com", true, "pop.gmail.com", 995, 3, "ann@gmail.com", S::srcTable, false, "", "Gmail"},
    {"table_webde_local_part", "max.muster@web.de", true, "pop3.web.de", 995, 3, "max.muster", S::srcTable, false, "",
     "WEB.DE", 15},
    {"autoconfig", "ann@ac-good.test", true, "pop.tls.test", 995, 3, "ann", S::srcAutoconfig, false, "", "", 10,
     "https://autoconfig.ac-good.test/mail/config-v1.1.xml"},
    {"autoconfig_well_known_chunked", "ann@wk.test", true, "mail.stls.test", 110, 2, "ann@wk.test", S::srcAutoconfig,
     false, "", "", 0, "https://wk.test/.well-known/"},
    {"autoconfig_redirect_to_another_host", "ann@ac-redirect.test", true, "pop.tls.test", 995, 3,
     "ann@ac-redirect.test", S::srcAutoconfig, false, "sent the search on to https://config.elsewhere.test", "", 0,
     "https://config.elsewhere.test/"},
    {"srv_pop3s", "ann@srv.test", true, "pop.tls.test", 995, 3, "ann@srv.test", S::srcDnsSrv, false, "", "", 0,
     "_pop3s._tcp.srv.test"},
    {"srv_pop3_after_pop3s_says_no_service", "ann@srv-stls.test", true, "mail.stls.test", 110, 2, "ann@srv-stls.test",
     S::srcDnsSrv, false, "_pop3s._tcp.srv-stls.test: the domain says it offers no such service", "", 0,
     "_pop3._tcp.srv-stls.test"},
    {"mx_google_workspace", "ann@mx-google.test", true, "pop.gmail.com", 995, 3, "ann@mx-google.test", S::srcMx, false,
     "", "Gmail", 0, "aspmx.l.google.com"},
    {"mx_microsoft_365", "ann@mx-365.test", true, "outlook.office365.com", 995, 3, "ann@mx-365.test", S::srcMx, false,
     "", "Microsoft 365", 0, "mail.protection.outlook.com"},
    {"probe_tls_on_995", "ann@tls.test", true, "pop.tls.test", 995, 3, "ann@tls.test", S::srcProbe, false, "", "", 0,
     "pop.tls.test:995"},
    {"probe_stls_on_110", "ann@stls.test", true, "mail.stls.test", 110, 2, "ann@stls.test", S::srcProbe, false,
     "mail.stls.test:995: connection refused", "", 0, "mail.stls.test:110"},
    // Bad configuration files are passed over; the next source answers.
    {"autoconfig_malformed_ignored", "ann@ac-malformed.test", true, "pop.tls.test", 995, 3, "ann@ac-malformed.test",
     S::srcDnsSrv, false, "no usable POP3 server in the file, or the file is malformed"},
    {"autoconfig_5mib_ignored", "ann@ac-huge.test", true, "pop.tls.test", 995, 3, "ann@ac-huge.test", S::srcDnsSrv,
     false, "the file is larger than 1 MiB"},
    {"autoconfig_5mib_without_length_ignored", "ann@ac-stream.test", true, "pop.tls.test", 995, 3,
     "ann@ac-stream.test", S::srcDnsSrv, false, "the file is larger than 1 MiB"},
    {"autoconfig_without_pop3_ignored", "ann@ac-nopop.test", true, "pop.tls.test", 995, 3, "ann@ac-nopop.test",
     S::srcDnsSrv, false, "no usable POP3 server in the file"},
    {"autoconfig_redirect_to_http_refused", "ann@ac-insecure.test", true, "pop.tls.test", 995, 3,
     "ann@ac-insecure.test", S::srcDnsSrv, false, "a redirect to an address that is not secure"},
    // Failures.
    {"server_without_tls_needs_consent", "ann@plain.test", true, "pop3.plain.test", 110, 0, "ann@plain.test",
     S::srcProbe, true, "the server offers no TLS", "", 0, "pop3.plain.test:110"},
    {"certificate_for_another_name", "ann@wrongname.test", false, "", 0, 0, "", S::srcNone, false,
     "pop.wrongname.test:995: the certificate is not valid for this name"},
    {"nothing_answers", "ann@refused.test", false, "", 0, 0, "", S::srcNone, false, "pop.refused.test:995: connection refused"},
    {"servers_that_never_speak", "ann@silent.test", false, "", 0, 0, "", S::srcNone, false, "no answer in time"},
    {"no_records_at_all", "ann@srv-none.test", false, "", 0, 0, "", S::srcNone, false,
     "No POP3 server was found for srv-none.test."},
    {"mx_of_no_known_provider", "ann@mx-unknown.test", false, "", 0, 0, "", S::srcNone, false,
     "No POP3 server was found for mx-unknown.test."},
    {"provider_without_pop3", "ann@icloud.com", false, "", 0, 0, "", S::srcNone, false, "iCloud offers no POP3 access"},
    {"not_an_address", "nobody", false, "", 0, 0, "", S::srcNone, false, "is not an e-mail address"},
};

// Each instance is named after its row's Name, which is why the names hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, SettingsSearchTest, testing::ValuesIn(Rows),
                         [](const testing::TestParamInfo<TRow>& info) { return std::string(info.param.Name); });

// A search stopped half-way reports nothing, leaves nothing running, and the next one works.
TEST_F(SettingsSearchTest, CancelledSearchReportsNothingAndTheNextOneWorks)
{
  TSettingsSearch search;
  search.SetNameserver(search_world::Nameserver());
  QSignalSpy finished(&search, &TSettingsSearch::Finished);
  // The silent servers keep the search running long enough to cancel it.
  search.Start("ann@silent.test");
  // Gives the search time to get under way before Running is checked.
  QTest::qWait(300);
  ASSERT_TRUE(search.Running());
  search.Cancel();
  // Running is already false on the line after Cancel, with no event loop turn in between.
  EXPECT_FALSE(search.Running());
  // Waits again so that a Finished emitted late by the cancelled search would be counted.
  QTest::qWait(300);
  EXPECT_EQ(finished.count(), 0);

  // A new search replaces a running one.
  search.Start("ann@silent.test");
  // Starts over the running search without a Cancel. Only this search may report.
  search.Start("ann@srv.test");
  ASSERT_TRUE(finished.wait(5000));
  // Leaves room for a second Finished, so a report from the replaced search would push the count
  // past 1.
  QTest::qWait(100);
  EXPECT_EQ(finished.count(), 1);
  // The host and source come from the second address, not the first.
  EXPECT_EQ(search.Result().Host, "pop.tls.test");
  EXPECT_EQ(search.Result().Source, TFoundSettings::srcDnsSrv);
}

// The deadline holds whatever the servers do: a shorter one ends a search of silent servers
// when it says.
TEST_F(SettingsSearchTest, DeadlineEndsTheSearch)
{
  QElapsedTimer clock;
  clock.start();
  // A 1.5 s deadline against servers that never answer.
  const TFoundSettings found = Search("ann@silent.test", 1500);
  EXPECT_FALSE(found.Found);
  // The lower bound shows the search ran until its deadline; the upper bound shows it did not run
  // to the 12 s default.
  EXPECT_GE(clock.elapsed(), 1200);
  EXPECT_LT(clock.elapsed(), 4000);
}

// The table answers at once, but the result still comes from the event loop, never from Start.
TEST_F(SettingsSearchTest, TableResultArrivesFromTheEventLoop)
{
  // No nameserver is set, because the table needs no DNS.
  TSettingsSearch search;
  QSignalSpy finished(&search, &TSettingsSearch::Finished);
  search.Start("ann@gmail.com");
  // A count of 0 right after Start shows Finished is not emitted from inside Start, even for an
  // immediate table answer.
  EXPECT_EQ(finished.count(), 0);
  EXPECT_TRUE(search.Running());
  ASSERT_TRUE(finished.wait(2000));
  EXPECT_EQ(search.Result().Host, "pop.gmail.com");
}

}  // namespace
