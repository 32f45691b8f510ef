/*
 * Turns a StartFailure into one French sentence for the user. StartFailureText first handles a
 * failure in starting Wine itself, then the refusals found before any start, each with its own
 * wording around the quoted path or prefix. Refusals it does not word fall to SystemCause, which
 * has a fixed clause for the system's known refusals and otherwise gives the system's own text or
 * its numeric code. The Windows build and the others differ only in some wordings.
 */
#include "app/toolkit/StartFailureText.h"

namespace tapirel {

namespace {

// French guillemets hold their text between non-breaking spaces.
QString Quoted(const std::string& text) {
    // The text is copied through c_str(), so anything from its first null character on is left
    // out.
    return QStringLiteral("«\u00A0") + QString::fromStdString(std::string(text.c_str())) + QStringLiteral("\u00A0»");
}

QString Number(long code) { return QString::number(code); }

// Why the system refused to start a file, as a clause without its full stop.
QString SystemCause(const StartFailure& failure) {
    switch (failure.refusal) {
        case StartRefusal::FileMissing:
#ifdef Q_OS_WIN
            return QStringLiteral("le fichier est introuvable");
#else
            return QStringLiteral("le fichier ou le programme qui doit le lire est introuvable");
#endif
        case StartRefusal::FolderMissing:
            return QStringLiteral("le dossier qui doit contenir le fichier est introuvable");
        case StartRefusal::AccessDenied:
            return QStringLiteral("l'accès au fichier est refusé");
        case StartRefusal::NotAProgram:
#ifdef Q_OS_WIN
            return QStringLiteral("le fichier n'est pas un programme que Windows sait démarrer");
#else
            return QStringLiteral("le fichier n'est pas un programme que le système sait démarrer");
#endif
        case StartRefusal::NeedsAdministrator:
            return QStringLiteral("le programme ne démarre qu'avec les droits d'administrateur");
        case StartRefusal::FileBusy:
            return QStringLiteral("le fichier est en cours d'écriture");
        case StartRefusal::NoResources:
            return QStringLiteral("le système manque de mémoire ou de ressources");
        // Also reached by the refusals that StartFailureText words itself, when Wine failed to
        // start, since that branch calls SystemCause whatever the refusal.
        default:
            break;
    }
    QString words = QString::fromStdString(failure.systemText).trimmed();
    // One clause: the system's sentence goes after a colon, without its own full stop.
    while (words.endsWith(QLatin1Char('.'))) words.chop(1);
    // Example: a systemText of "  Permission denied. " gives "le système a refusé de le démarrer :
    // Permission denied".
    if (!words.isEmpty()) return QStringLiteral("le système a refusé de le démarrer\u00A0: ") + words;
#ifdef Q_OS_WIN
    // With no text left, only the number remains: code 5 gives "(code 5)".
    return QStringLiteral("le système a refusé de le démarrer (code\u00A0%1)").arg(Number(failure.code));
#else
    return QStringLiteral("le système a refusé de le démarrer (erreur n°\u00A0%1)").arg(Number(failure.code));
#endif
}

}  // namespace

QString StartFailureText(const StartFailure& failure) {
    // Both are quoted up front; each case uses the one it needs, or neither.
    const QString path = Quoted(failure.path);
    const QString where = Quoted(failure.where);
    // Checked before the refusal: when Wine itself failed, the refusal is only ever worded by
    // SystemCause, inside parentheses.
    if (failure.startingWine) return QStringLiteral("Wine n'a pas pu être lancé (%1).").arg(SystemCause(failure));
    switch (failure.refusal) {
        case StartRefusal::NoProgram:
#ifdef Q_OS_WIN
            return QStringLiteral("aucun fichier n'est indiqué.");
#else
            return QStringLiteral("aucun programme n'est indiqué.");
#endif
        case StartRefusal::InvalidPath:
#ifdef Q_OS_WIN
            return QStringLiteral("le chemin n'est pas un texte valide.");
#else
            // Outside Windows the path is quoted; the Windows wording leaves it out.
            return QStringLiteral("le chemin %1 n'est pas valide.").arg(path);
#endif
        case StartRefusal::ForbiddenCharacter:
            return QStringLiteral("le chemin contient un caractère interdit.");
        // UnknownPathForm also accepts an absolute path as a valid form; NotAWindowsPath accepts
        // only a drive-letter path.
        case StartRefusal::UnknownPathForm:
            return QStringLiteral(
                       "le chemin %1 n'est ni un chemin Windows avec sa lettre de lecteur, ni un chemin absolu.")
                .arg(path);
        case StartRefusal::NotAWindowsPath:
            return QStringLiteral("le chemin %1 n'est pas un chemin Windows avec sa lettre de lecteur.").arg(path);
        case StartRefusal::RegistryPathForm:
            return QStringLiteral(
                       "le chemin %1 lu dans le registre n'est pas un chemin Windows de la forme "
                       "«\u00A0X:\\…\u00A0» sans «\u00A0..\u00A0».")
                .arg(path);
        case StartRefusal::BatchFile:
            return QStringLiteral("un fichier de commandes ne se démarre pas sans interpréteur.");
        case StartRefusal::WineMissing:
            return QStringLiteral(
                "Wine, qui fait fonctionner les programmes Windows, n'est pas installé\u00A0: "
                "installez le paquet «\u00A0wine\u00A0».");
        case StartRefusal::NoPrefixDefined:
            return QStringLiteral("aucun préfixe Wine n'est défini (ni WINEPREFIX ni HOME).");
        case StartRefusal::RelativeWinePrefix:
            return QStringLiteral(
                       "le préfixe Wine %1 que donne WINEPREFIX n'est pas un chemin absolu, et Wine n'en "
                       "accepte pas d'autre.")
                .arg(where);
        case StartRefusal::RelativeHome:
            return QStringLiteral("le dossier personnel %1 que donne HOME n'est pas un chemin absolu.").arg(where);
        case StartRefusal::PrefixOfAnotherUser:
            return QStringLiteral(
                       "le préfixe Wine %1 ne vous appartient pas\u00A0: Wine refuse de se servir du "
                       "préfixe d'un autre utilisateur.")
                .arg(where);
        case StartRefusal::PrefixMissing:
            return QStringLiteral(
                       "le préfixe Wine %1 n'existe pas\u00A0: lancez «\u00A0winecfg\u00A0» une fois pour "
                       "le créer.")
                .arg(where);
        case StartRefusal::DriveMissing:
            // The drive is the path's first two characters, e.g. "C:" from "C:\prog\a.exe".
            return QStringLiteral("le lecteur %1 n'existe pas dans le préfixe Wine %2.")
                .arg(Quoted(failure.path.substr(0, 2)), where);
        case StartRefusal::FileMissingInPrefix:
            return QStringLiteral("le fichier %1 est introuvable dans le préfixe Wine %2.").arg(path, where);
        case StartRefusal::NotAFile:
            return QStringLiteral("%1 n'est pas un fichier.").arg(path);
        case StartRefusal::NotExecutable:
            return QStringLiteral("le fichier %1 n'est pas exécutable.").arg(path);
        case StartRefusal::NotAWindowsProgram:
            return QStringLiteral("le fichier %1 n'est pas un programme Windows.").arg(path);
        // On Windows a missing file always takes SystemCause's wording; elsewhere a code of 0
        // means the check before the start found no file, and any other code goes to SystemCause.
        case StartRefusal::FileMissing:
#ifndef Q_OS_WIN
            // Looked for before the start: the file itself is missing.
            if (failure.code == 0) return QStringLiteral("le fichier %1 est introuvable.").arg(path);
#endif
            break;
        // Here failure.code is Wine's exit status; for WineKilled it is the signal number.
        case StartRefusal::WineEndedEarly:
            return QStringLiteral(
                       "Wine n'a pas pu lancer le programme, ou celui-ci s'est arrêté aussitôt (code de "
                       "sortie\u00A0%1).")
                .arg(Number(failure.code));
        case StartRefusal::WineKilled:
            return QStringLiteral("Wine s'est arrêté brutalement (signal\u00A0%1).").arg(Number(failure.code));
        default:
            break;
    }
    // The refusals the system reported, and any others, end as SystemCause's clause with the full
    // stop added.
    return SystemCause(failure) + QLatin1Char('.');
}

}  // namespace tapirel
