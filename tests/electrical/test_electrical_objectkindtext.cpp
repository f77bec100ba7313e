#include "connectionmodel.h"
#include "objectkindtext.h"

#include <QSet>
#include <QtTest>

// Connectivity writes its records with its own object-type texts and the rest of the program reads them back as
// kinds: if the two spellings drifted apart, a saved connection would name an object no view could find.
class TestElectricalObjectKindText : public QObject {
    Q_OBJECT

private slots:
    void everyKindReadsBackAsItself();
};

void TestElectricalObjectKindText::everyKindReadsBackAsItself() {
    QSet<QString> spelled;
    for (int k = 0; k < kObjectKindCount; ++k) {
        const auto kind = static_cast<ObjectKind>(k);
        const QString text = connectionObjectTypeText(kind);
        if (text.isEmpty())
            continue;
        QVERIFY2(!spelled.contains(text), qPrintable(text));
        spelled.insert(text);
        QCOMPARE(objectKindOfConnectionType(text), std::optional(kind));
        QCOMPARE(objectKindOfConnectionType(text.toLower()), std::nullopt);
    }
    const QList<QPair<QString, ObjectKind>> written{{Electrical::kObjectTrace, ObjectKind::Trace},
                                                    {Electrical::kObjectPad, ObjectKind::Pad},
                                                    {Electrical::kObjectVia, ObjectKind::Via},
                                                    {Electrical::kObjectCopperArea, ObjectKind::CopperArea},
                                                    {Electrical::kObjectComponentPad, ObjectKind::ComponentPad}};
    for (const auto &[text, kind] : written)
        QCOMPARE(connectionObjectTypeText(kind), text);
    QCOMPARE(spelled.size(), written.size());
    QCOMPARE(objectKindOfConnectionType(QString()), std::nullopt);
}

QTEST_GUILESS_MAIN(TestElectricalObjectKindText)
#include "test_electrical_objectkindtext.moc"
