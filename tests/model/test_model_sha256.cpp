/*
 * Checks Sha256 in two ways: against well-known digests, and against QCryptographicHash as an
 * independent reference for the many random messages. Digests are compared as hex text, so a
 * failure prints something readable. The random bytes come from fixed seeds, so a failing run can
 * be repeated with the same messages.
 */
#include "sha256.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QtTest>

class TestModelSha256 : public QObject {
    Q_OBJECT

private slots:
    void knownDigests_data();
    void knownDigests();
    void equalsQtOnEveryLength();
    void chunksDigestAsTheWhole();
};

void TestModelSha256::knownDigests_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("hex");
    QTest::newRow("empty") << QByteArray()
                           << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    QTest::newRow("abc") << QByteArray("abc")
                         << QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The message has 56 bytes. With the 1 padding byte and the 8 length bytes that makes 65, one
    // more than a block, so the padding runs into a second block.
    QTest::newRow("two blocks")
        << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
        << QByteArray("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

void TestModelSha256::knownDigests() {
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, hex);
    const Sha256::Digest d = Sha256::digest(message);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(d.data()), int(d.size())).toHex(), hex);
}

// Every length around the block and padding edges (55, 56, 63, 64 bytes ...) and a few long ones, random bytes.
void TestModelSha256::equalsQtOnEveryLength() {
    QRandomGenerator random(67);
    QList<int> lengths;
    for (int n = 0; n <= 300; ++n)
        lengths.append(n);
    lengths << 1000 << 4095 << 4096 << 65537;
    for (const int n : std::as_const(lengths)) {
        // The bytes start undefined; the loop below sets them all before they are hashed.
        QByteArray message(n, Qt::Uninitialized);
        for (char &c : message)
            c = char(random.bounded(256));
        const Sha256::Digest d = Sha256::digest(message);
        const QByteArray ours(reinterpret_cast<const char *>(d.data()), int(d.size()));
        QCOMPARE(ours.toHex(), QCryptographicHash::hash(message, QCryptographicHash::Sha256).toHex());
    }
}

// A message handed over in chunks of every size around the block (with empty chunks and a digest taken on the way)
// gives the digest of the whole message.
void TestModelSha256::chunksDigestAsTheWhole() {
    QRandomGenerator random(68);
    QByteArray message(70000, Qt::Uninitialized);
    for (char &c : message)
        c = char(random.bounded(256));
    for (const int chunk : {1, 3, 55, 63, 64, 65, 127, 128, 1000, 4096}) {
        Sha256::Hasher hasher;
        qsizetype at = 0;
        for (int n = 0; at < message.size(); ++n) {
            // Sizes vary around chunk, and a step where n % 7 is 3 adds nothing. For chunk 64 they
            // run 64, 65, 66, 0, 68, 64. The minimum cuts the last piece to what is left.
            const qsizetype size = std::min<qsizetype>(message.size() - at, n % 7 == 3 ? 0 : chunk + n % 5);
            hasher.add(message.constData() + at, std::size_t(size));
            at += size;
            // Position at has already moved past the current piece, so the early digest covers
            // exactly the first at bytes. The hasher is then fed further, so digest() must not
            // disturb its state. With chunk 4096 the message ends before this step is reached.
            if (n == 40) {
                const Sha256::Digest early = hasher.digest();
                QCOMPARE(QByteArray(reinterpret_cast<const char *>(early.data()), int(early.size())).toHex(),
                         QCryptographicHash::hash(message.left(at), QCryptographicHash::Sha256).toHex());
            }
        }
        const Sha256::Digest d = hasher.digest();
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(d.data()), int(d.size())).toHex(),
                 QCryptographicHash::hash(message, QCryptographicHash::Sha256).toHex());
    }
}

QTEST_GUILESS_MAIN(TestModelSha256)
#include "test_model_sha256.moc"
