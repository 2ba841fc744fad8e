/*
 * Tests LinkSession over a FakeBridge that lists devices, records writes, queues replies and fails
 * named calls on demand, checking its signals, flags, dialog messages and log. Each test builds a
 * fresh Session, whose stack runs bridge, transport, exchange, link and status request up to the
 * session, each taking the ones before it. Failures are injected through bridge.failures, keyed by
 * call name, before the call under test. VersionGate is checked on its own, with minimums of
 * firmware 12 and algorithm 13.
 */
#include "link/DeviceLink.h"
#include "link/MessageExchange.h"
#include "link/StatusRequest.h"
#include "link/UsbTransport.h"
#include "log/ConsoleLog.h"
#include "platform/ScriptedDialogs.h"
#include "session/LinkSession.h"
#include "session/VersionGate.h"
#include "support/FakeBridge.h"

#include <QSignalSpy>
#include <QtTest>

// A session over a scripted bridge with one pedal listed (and selected for Link).
struct Session {
    FakeBridge bridge;
    ScriptedDialogs dialogs;
    MemoryLog log;
    // Members are built in declaration order and each of these takes references to those above it,
    // so the order must stay as it is.
    UsbTransport transport { bridge, dialogs };
    MessageExchange exchange { transport, log, dialogs };
    DeviceLink link { transport, exchange, log };
    StatusRequest statusRequest { exchange, log, dialogs };
    LinkSession session { transport, exchange, link, statusRequest, dialogs };

    // The one device is listed before loadNormalLine and detect, so link() finds it; linkAndUnlink
    // checks that serial "A1" is the one opened.
    Session()
    {
        bridge.devices.append(FakeBridge::Device { "A1", "Pedal" });
        session.loadNormalLine();
        session.detect();
    }
};

class TestLinkSession : public QObject {
    Q_OBJECT
private slots:
    void quietErrorsPutsBackWhatItFound_data();
    void quietErrorsPutsBackWhatItFound();
    void linkAndUnlink();
    void failedCloseKeepsTheLink();
    void lostLineIsLetGoOnce_data();
    void lostLineIsLetGoOnce();
    void statusRequestGivesTheBlock();
    void upgradeModeWithoutCommandedBootloader_data();
    void upgradeModeWithoutCommandedBootloader();
    void versionGate_data();
    void versionGate();
};

// Both starting states are run, so QuietErrors is seen to put back whichever value it found rather
// than always turning reporting on.
void TestLinkSession::quietErrorsPutsBackWhatItFound_data()
{
    QTest::addColumn<bool>("reporting");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

// The guards nest: the inner one's end must not turn reporting back on while the outer one is
// alive, and only the outer one's end brings back the starting value.
void TestLinkSession::quietErrorsPutsBackWhatItFound()
{
    QFETCH(bool, reporting);
    Session s;
    s.session.setReportErrors(reporting);
    {
        const LinkSession::QuietErrors outer(s.session);
        QVERIFY(!s.session.reportsErrors());
        {
            const LinkSession::QuietErrors inner(s.session);
            QVERIFY(!s.session.reportsErrors());
        }
        QVERIFY(!s.session.reportsErrors());
        // A failure meanwhile is not shown.
        s.bridge.failures.insert("count", FT_OTHER_ERROR);
        // Fails through the "count" entry in bridge.failures; with errors quiet no dialog may
        // follow.
        s.session.scanCount();
        QVERIFY(s.dialogs.messages().isEmpty());
    }
    QCOMPARE(s.session.reportsErrors(), reporting);
}

void TestLinkSession::linkAndUnlink()
{
    Session s;
    QSignalSpy linked(&s.session, &LinkSession::linked);
    QSignalSpy unlinked(&s.session, &LinkSession::unlinked);
    // Records whether the bridge was still open when aboutToUnlink fired, which shows the signal
    // comes before the close.
    bool openWhenAboutToUnlink = false;
    connect(&s.session, &LinkSession::aboutToUnlink, this,
        [&] { openWhenAboutToUnlink = s.bridge.isOpen; });

    // A plain first link opens the line and starts polling, wants a status read, and gets no
    // bootloader answer.
    const LinkSession::LinkResult result = s.session.link();
    QVERIFY(result.started && result.opened && result.wantsStatus);
    QVERIFY(!result.bootloaderAnswered);
    QCOMPARE(s.bridge.openedSerial, QByteArray("A1"));
    QCOMPARE(linked.count(), 1);
    QVERIFY(s.session.isLinked());
    QVERIFY(s.session.isPolling());
    QVERIFY(s.dialogs.messages().isEmpty());

    // Linking again lets go of the pedal first.
    QVERIFY(s.session.link().opened);
    QCOMPARE(unlinked.count(), 1);
    QCOMPARE(linked.count(), 2);

    // The second unlinked comes from this call; the first came from the relink above.
    QVERIFY(s.session.unlink());
    QVERIFY(openWhenAboutToUnlink);
    QCOMPARE(unlinked.count(), 2);
    QVERIFY(!s.session.isLinked());
    QVERIFY(!s.session.isPolling());
    QVERIFY(!s.bridge.isOpen);
}

void TestLinkSession::failedCloseKeepsTheLink()
{
    Session s;
    QVERIFY(s.session.link().opened);
    QSignalSpy unlinked(&s.session, &LinkSession::unlinked);
    // With close failing, unlink returns false and the session stays linked; unlink(true) lets go
    // regardless and emits unlinked.
    s.bridge.failures.insert("close", FT_INVALID_HANDLE);
    QVERIFY(!s.session.unlink());
    QVERIFY(s.session.isLinked());
    QCOMPARE(unlinked.count(), 0);
    // A line that is gone is let go of all the same.
    QVERIFY(s.session.unlink(true));
    QVERIFY(!s.session.isLinked());
    QCOMPARE(unlinked.count(), 1);
}

void TestLinkSession::lostLineIsLetGoOnce_data()
{
    QTest::addColumn<bool>("reporting");
    QTest::addColumn<QString>("shown"); // how the one message starts
    // The message the transport itself gives for a failed write with FT_IO_ERROR, which is what
    // reporting mode should show.
    const QString transportsMessage
        = UsbTransport::errorMessage(QString::fromLatin1(UsbTransport::kLabelWrite), FT_IO_ERROR);
    // With reporting on the failed call said it; with it off the session says the hint.
    QTest::newRow("reporting") << true << transportsMessage;
    QTest::newRow("quiet") << false << UsbTransport::kLineLostHint;
}

void TestLinkSession::lostLineIsLetGoOnce()
{
    QFETCH(bool, reporting);
    QFETCH(QString, shown);
    Session s;
    s.session.setReportErrors(reporting);
    QVERIFY(s.session.link().opened);
    QSignalSpy unlinked(&s.session, &LinkSession::unlinked);
    // Every write now fails, and both commands below hit the failure, yet only one unlinked and
    // one message may result.
    s.bridge.failures.insert("write", FT_IO_ERROR);
    s.exchange.SendHexCommand(QStringLiteral("0D01"));
    s.exchange.SendHexCommand(QStringLiteral("0D00"));
    // The link is let go of after the failed call, not inside it.
    QVERIFY(s.session.isLinked());
    // unlinked arrives later from the event loop, which is why isLinked is still true just before.
    QVERIFY(unlinked.wait(1000));
    QVERIFY(!s.session.isLinked());
    QVERIFY(!s.session.isPolling());
    // Gives any second, queued unlinked time to fire before the counts are checked.
    QTest::qWait(20);
    QCOMPARE(unlinked.count(), 1);
    QCOMPARE(s.dialogs.messages().size(), 1);
    QVERIFY2(s.dialogs.messages().first().startsWith(shown), qPrintable(s.dialogs.messages().first()));
}

void TestLinkSession::statusRequestGivesTheBlock()
{
    Session s;
    QVERIFY(s.session.link().opened);
    QByteArray reply;
    // The reply is kSize decimal numbers, each ended by CRLF, so 0x13 is sent as "19". Index 0
    // gives firmware "12"; indices 1 to 3 hold 0x00, 0x13 and 0x00, and algorithmText reads
    // "0013". Indices 23, 24 and 25 land in storeBypass, instrumentRange and midiChannel, and 101
    // in the last sound word.
    for (int i = 0; i < StatusBlock::kSize; ++i) {
        static const QHash<int, int> values { { 0, 12 }, { 1, 0x00 }, { 2, 0x13 }, { 3, 0x00 },
            { 23, 1 }, { 24, 0xBA }, { 25, 0xFF }, { 101, 7 } };
        reply += QByteArray::number(values.value(i, 0)) + "\r\n";
    }
    // The block is queued only when the bytes 0x02 0x00 are written, so it comes as the answer to
    // the status request.
    s.bridge.onWrite = [&](const QByteArray &bytes) {
        if (bytes == QByteArray("\x02\x00", 2))
            s.bridge.incoming += reply;
    };
    // Cleared so the log's last lines are those written by this request.
    s.log.clear();
    const StatusRequest::Result result = s.session.requestStatus(12);
    QCOMPARE(result.outcome, StatusRequest::Outcome::Read);
    QVERIFY(result.block);
    QCOMPARE(result.block->firmwareText(), QStringLiteral("12"));
    QCOMPARE(result.block->algorithmText(), QStringLiteral("0013"));
    QCOMPARE(result.block->storeBypass, quint8(1));
    QCOMPARE(result.block->instrumentRange, quint8(0xBA));
    QCOMPARE(result.block->midiChannel, quint8(0xFF));
    QCOMPARE(result.block->sound.word(Sound::kWords - 1), quint32(7));
    const QStringList head { QStringLiteral("Firmware Version: 12"),
        QStringLiteral("Algorithm version: 0013"), QStringLiteral("Current device firmware: 12"),
        QStringLiteral("Most recent firmware: 12"), QStringLiteral("Effect Number: 00") };
    QCOMPARE(s.log.lines().mid(s.log.lines().size() - head.size()), head);
}

void TestLinkSession::upgradeModeWithoutCommandedBootloader_data()
{
    QTest::addColumn<bool>("linked");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<LinkSession::UpgradeEntry>("entry");
    QTest::addColumn<bool>("legacy");
    // While linked, a firmware never read ("0"), an old one (8) and one that is not a number
    // ("1A") all take the legacy entry; unlinked at 12, the session waits for a link and is not
    // legacy.
    QTest::newRow("never read") << true << "0" << LinkSession::UpgradeEntry::Legacy << true;
    QTest::newRow("firmware 8") << true << "8" << LinkSession::UpgradeEntry::Legacy << true;
    QTest::newRow("not a number") << true << "1A" << LinkSession::UpgradeEntry::Legacy << true;
    QTest::newRow("unlinked 12") << false << "12" << LinkSession::UpgradeEntry::AwaitLink << false;
}

void TestLinkSession::upgradeModeWithoutCommandedBootloader()
{
    QFETCH(bool, linked);
    QFETCH(QString, firmware);
    QFETCH(LinkSession::UpgradeEntry, entry);
    QFETCH(bool, legacy);
    Session s;
    if (linked)
        QVERIFY(s.session.link().opened);
    // Cleared after linking, so only writes made by enterUpgradeMode would show.
    s.bridge.writes.clear();
    QCOMPARE(s.session.enterUpgradeMode(firmware), entry);
    QVERIFY(s.session.upgradeMode());
    QCOMPARE(s.session.legacyUpgradeMode(), legacy);
    // Nothing is sent or asked: the legacy path needs the pedal restarted with SHIFT held.
    QVERIFY(s.bridge.writes.isEmpty());
    QVERIFY(s.dialogs.messages().isEmpty());

    // Leaving clears both the upgrade and the legacy flags.
    s.session.leaveUpgradeMode();
    QVERIFY(!s.session.upgradeMode());
    QVERIFY(!s.session.legacyUpgradeMode());
}

void TestLinkSession::versionGate_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<QString>("algorithm");
    QTest::addColumn<VersionGate::Verdict>("firmwareVerdict");
    QTest::addColumn<VersionGate::Verdict>("algorithmVerdict");
    using V = VersionGate::Verdict;
    QTest::newRow("latest both") << 12 << "0013" << V::Accepted << V::Accepted;
    QTest::newRow("newer both") << 13 << "0014" << V::Accepted << V::Accepted;
    QTest::newRow("old firmware") << 11 << "0013" << V::FirmwareTooOld << V::Accepted;
    QTest::newRow("old algorithm") << 12 << "0012" << V::Accepted << V::AlgorithmTooOld;
    QTest::newRow("not BCD") << 12 << "000D" << V::Accepted << V::AlgorithmUnreadable;
    QTest::newRow("never read") << 12 << "" << V::Accepted << V::AlgorithmNotRead;
}

void TestLinkSession::versionGate()
{
    QFETCH(int, firmware);
    QFETCH(QString, algorithm);
    QFETCH(VersionGate::Verdict, firmwareVerdict);
    QFETCH(VersionGate::Verdict, algorithmVerdict);
    // Rows: 13 and "0014" pass; 11 fails on firmware; "0012" fails on algorithm; "000D" is not BCD
    // and is unreadable; an empty algorithm counts as never read.
    const VersionGate gate(12, 13);
    QCOMPARE(gate.checkFirmware(firmware), firmwareVerdict);
    QCOMPARE(gate.checkAlgorithm(algorithm), algorithmVerdict);
    // An Accepted verdict gives no messages, whatever the algorithm text.
    QCOMPARE(gate.messages(VersionGate::Verdict::Accepted, algorithm), QStringList());
    if (algorithmVerdict == VersionGate::Verdict::AlgorithmTooOld)
        QCOMPARE(gate.messages(algorithmVerdict, algorithm),
            QStringList { QStringLiteral("Upload the latest version of Brumo MK3 algorithm:\r\n"
                                         "Upload Brumo MK3 0013") });
    if (firmwareVerdict == VersionGate::Verdict::FirmwareTooOld)
        QCOMPARE(gate.messages(firmwareVerdict, algorithm),
            (QStringList { QStringLiteral("A firmware upgrade is required. Upgrade to Firmware 12"),
                VersionGate::kLegacyUpgradeInstructions }));
}

QTEST_GUILESS_MAIN(TestLinkSession)
#include "tst_link_session.moc"
