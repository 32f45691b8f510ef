// Every reason a backend gives for a program that did not start, as the
// windows word it: one French clause that follows "Impossible de démarrer
// « ... » : ", naming what the user can mend and how.
#include <QtTest/QtTest>

#include "app/toolkit/StartFailureText.h"
#include "tests/app/toolkit/StartReasonShape.h"

namespace tapirel {

namespace {

// Builds a StartFailure from only the fields a row needs; left out, the path and the place are
// empty, the code is 0 and there is no system text.
StartFailure Failure(StartRefusal refusal, std::string path = {}, std::string where = {}, long code = 0,
                     std::string systemText = {}) {
    // Rows that need startingWine set it on the returned value afterwards, as the "Wine could not
    // be started" row does.
    return {refusal, std::move(path), std::move(where), code, std::move(systemText), false};
}

}  // namespace

}  // namespace tapirel

// StartFailure must be a registered metatype for QTest::addColumn and QFETCH to carry it by value,
// and Qt requires this macro outside any namespace, hence the break between the two tapirel
// blocks.
Q_DECLARE_METATYPE(tapirel::StartFailure)

namespace tapirel {

// Each data row pairs one failure with the exact French clause expected for it;
// everyReasonIsOneClause then sweeps the refusals to check that every clause has the shape
// StartReasonProblem accepts.
class StartFailureTextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void words_data() {
        QTest::addColumn<StartFailure>("failure");
        QTest::addColumn<QString>("text");
        // Raw string literals keep the backslashes of Windows paths as written.
        const std::string regedit = R"(C:\WINDOWS\regedit.exe)";
        const std::string prefix = "/home/jean/.wine";
        QTest::newRow("Wine missing") << Failure(StartRefusal::WineMissing, regedit)
                                      << QStringLiteral(
                                             "Wine, qui fait fonctionner les programmes Windows, n'est "
                                             "pas installé\u00A0: installez le paquet «\u00A0wine\u00A0».");
        // The third argument carries the prefix, and the clause quotes it.
        QTest::newRow("prefix missing") << Failure(StartRefusal::PrefixMissing, regedit, prefix)
                                        << QStringLiteral(
                                               "le préfixe Wine «\u00A0/home/jean/.wine\u00A0» n'existe "
                                               "pas\u00A0: lancez «\u00A0winecfg\u00A0» une fois pour le "
                                               "créer.");
        QTest::newRow("prefix of another user")
            << Failure(StartRefusal::PrefixOfAnotherUser, regedit, prefix)
            << QStringLiteral(
                   "le préfixe Wine «\u00A0/home/jean/.wine\u00A0» ne vous appartient pas\u00A0: Wine "
                   "refuse de se servir du préfixe d'un autre utilisateur.");
        QTest::newRow("relative prefix") << Failure(StartRefusal::RelativeWinePrefix, regedit, "prefixe-relatif")
                                         << QStringLiteral(
                                                "le préfixe Wine «\u00A0prefixe-relatif\u00A0» que donne "
                                                "WINEPREFIX n'est pas un chemin absolu, et Wine n'en "
                                                "accepte pas d'autre.");
        QTest::newRow("relative home") << Failure(StartRefusal::RelativeHome, regedit, "maison")
                                       << QStringLiteral(
                                              "le dossier personnel «\u00A0maison\u00A0» que donne HOME "
                                              "n'est pas un chemin absolu.");
        QTest::newRow("no prefix at all") << Failure(StartRefusal::NoPrefixDefined, regedit)
                                          << QStringLiteral("aucun préfixe Wine n'est défini (ni WINEPREFIX ni HOME).");
        QTest::newRow("drive missing") << Failure(StartRefusal::DriveMissing, R"(D:\WINDOWS\regedit.exe)", prefix)
                                       << QStringLiteral(
                                              "le lecteur «\u00A0D:\u00A0» n'existe pas dans le préfixe "
                                              "Wine «\u00A0/home/jean/.wine\u00A0».");
        QTest::newRow("file missing in the prefix")
            << Failure(StartRefusal::FileMissingInPrefix, R"(C:\WINDOWS\system32\verifier.exe)", prefix)
            << QStringLiteral(
                   "le fichier «\u00A0C:\\WINDOWS\\system32\\verifier.exe\u00A0» est introuvable dans le "
                   "préfixe Wine «\u00A0/home/jean/.wine\u00A0».");
        QTest::newRow("not a file") << Failure(StartRefusal::NotAFile, R"(C:\WINDOWS\system32\dossier.exe)")
                                    << QStringLiteral(
                                           "«\u00A0C:\\WINDOWS\\system32\\dossier.exe\u00A0» n'est pas un "
                                           "fichier.");
        QTest::newRow("not a Windows program")
            << Failure(StartRefusal::NotAWindowsProgram, R"(Z:\tmp\outil.exe)")
            << QStringLiteral("le fichier «\u00A0Z:\\tmp\\outil.exe\u00A0» n'est pas un programme Windows.");
        QTest::newRow("registry path of another form")
            << Failure(StartRefusal::RegistryPathForm, "/usr/bin/outil")
            << QStringLiteral(
                   "le chemin «\u00A0/usr/bin/outil\u00A0» lu dans le registre n'est pas un chemin "
                   "Windows de la forme «\u00A0X:\\…\u00A0» sans «\u00A0..\u00A0».");
        QTest::newRow("Wine ended early") << Failure(StartRefusal::WineEndedEarly, {}, {}, 53)
                                          << QStringLiteral(
                                                 "Wine n'a pas pu lancer le programme, ou celui-ci s'est "
                                                 "arrêté aussitôt (code de sortie\u00A053).");
        QTest::newRow("Wine killed") << Failure(StartRefusal::WineKilled, {}, {}, 9)
                                     << QStringLiteral("Wine s'est arrêté brutalement (signal\u00A09).");
        QTest::newRow("needs an administrator")
            << Failure(StartRefusal::NeedsAdministrator)
            << QStringLiteral("le programme ne démarre qu'avec les droits d'administrateur.");
        // The system's text "Espace mémoire insuffisant. " ends with a blank. The expected clause
        // drops that blank and keeps a single full stop, after a non-breaking space and colon.
        QTest::newRow("system's own words")
            << Failure(StartRefusal::SystemRefused, {}, {}, 8, "Espace mémoire insuffisant. ")
            << QStringLiteral("le système a refusé de le démarrer\u00A0: Espace mémoire insuffisant.");
        // With startingWine set, the clause speaks of Wine itself failing to launch, with the
        // refusal given as the cause in brackets.
        StartFailure wine = Failure(StartRefusal::AccessDenied, regedit);
        wine.startingWine = true;
        QTest::newRow("Wine could not be started")
            << wine << QStringLiteral("Wine n'a pas pu être lancé (l'accès au fichier est refusé).");
#ifdef Q_OS_WIN
        // On Windows these three refusals carry codes 2, 3 and 193, and their clauses do not quote
        // the path.
        QTest::newRow("file missing") << Failure(StartRefusal::FileMissing, "absent.exe", {}, 2)
                                      << QStringLiteral("le fichier est introuvable.");
        QTest::newRow("folder missing") << Failure(StartRefusal::FolderMissing, "absent\\outil.exe", {}, 3)
                                        << QStringLiteral("le dossier qui doit contenir le fichier est introuvable.");
        QTest::newRow("not a program") << Failure(StartRefusal::NotAProgram, "notes.exe", {}, 193)
                                       << QStringLiteral(
                                              "le fichier n'est pas un programme que Windows sait "
                                              "démarrer.");
        QTest::newRow("no path") << Failure(StartRefusal::NoProgram) << QStringLiteral("aucun fichier n'est indiqué.");
        QTest::newRow("batch file") << Failure(StartRefusal::BatchFile, "script.bat")
                                    << QStringLiteral("un fichier de commandes ne se démarre pas sans interpréteur.");
        QTest::newRow("code the system cannot name")
            << Failure(StartRefusal::SystemRefused, {}, {}, 536914893)
            << QStringLiteral("le système a refusé de le démarrer (code\u00A0536914893).");
#else
        // Outside Windows, FileMissing with code 0 quotes the path. The next row, with code 2,
        // words it as the file or its reader and leaves the path out.
        QTest::newRow("file missing") << Failure(StartRefusal::FileMissing, "/opt/outil")
                                      << QStringLiteral("le fichier «\u00A0/opt/outil\u00A0» est introuvable.");
        QTest::newRow("file or its reader missing")
            << Failure(StartRefusal::FileMissing, "/opt/outil", {}, 2)
            << QStringLiteral("le fichier ou le programme qui doit le lire est introuvable.");
        QTest::newRow("not executable") << Failure(StartRefusal::NotExecutable, "/opt/texte")
                                        << QStringLiteral("le fichier «\u00A0/opt/texte\u00A0» n'est pas exécutable.");
        QTest::newRow("not a program") << Failure(StartRefusal::NotAProgram, "/opt/donnees", {}, 8)
                                       << QStringLiteral(
                                              "le fichier n'est pas un programme que le système sait "
                                              "démarrer.");
        QTest::newRow("no path") << Failure(StartRefusal::NoProgram)
                                 << QStringLiteral("aucun programme n'est indiqué.");
        QTest::newRow("neither form") << Failure(StartRefusal::UnknownPathForm, "bin/wine")
                                      << QStringLiteral(
                                             "le chemin «\u00A0bin/wine\u00A0» n'est ni un chemin Windows "
                                             "avec sa lettre de lecteur, ni un chemin absolu.");
        // Outside Windows the bare number is worded "erreur n°" instead of the Windows "code".
        QTest::newRow("code the system cannot name")
            << Failure(StartRefusal::SystemRefused, {}, {}, 71)
            << QStringLiteral("le système a refusé de le démarrer (erreur n°\u00A071).");
#endif
    }
    // Compares the whole clause, so any change to a word, a space or a full stop fails the row.
    void words() {
        QFETCH(StartFailure, failure);
        QFETCH(QString, text);
        QCOMPARE(StartFailureText(failure), text);
    }

    // Whatever the reason and its details, the clause has the shape the
    // window's sentence needs.
    void everyReasonIsOneClause() {
        // Covers the integer values 0 through WineKilled, each with and without startingWine, so 2
        // × (WineKilled + 1) clauses. A refusal whose value lies after WineKilled is not swept.
        for (int refusal = 0; refusal <= int(StartRefusal::WineKilled); ++refusal) {
            for (const bool startingWine : {false, true}) {
                // Every failure gets the same path, prefix and code 5, so each wording that quotes
                // one of them has something to quote.
                StartFailure failure =
                    Failure(StartRefusal(refusal), R"(C:\WINDOWS\regedit.exe)", "/home/jean/.wine", 5);
                failure.startingWine = startingWine;
                // StartReasonProblem returns an empty string when the clause has the right shape,
                // and otherwise names what is wrong.
                const std::string problem = testing::StartReasonProblem(StartFailureText(failure).toStdString());
                // The message gives the refusal as its integer value, next to the problem found.
                QVERIFY2(problem.empty(),
                         qPrintable(QStringLiteral("refusal %1: ").arg(refusal) + QString::fromStdString(problem)));
            }
        }
    }
};

}  // namespace tapirel

// Only text is produced here, so the GUI-less main is enough.
QTEST_GUILESS_MAIN(tapirel::StartFailureTextTest)
#include "StartFailureTextTest.moc"
