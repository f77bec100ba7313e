// Writes the seed corpus of every fuzz target from the test fixtures: projects written by the program (also
// compacted), the KiCad footprint files of the tests, and catalogs and packs built as the library tests build
// them. Usage: fuzz_write_seeds <folder>; each target gets a sub-folder of its name.

#include "catalogfile.h"
#include "libraryfixtures.h"
#include "projectfile.h"
#include "projectfixtures.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QJsonDocument>

#include <cstdio>

namespace {

// Parses the JSON of the source file and stores it again without whitespace between its tokens, so
// one project also yields a seed with another layout.
bool copyCompact(const QString &from, const QString &to) {
    const QByteArray bytes = LibraryFixtures::readFile(from);
    return LibraryFixtures::writeFile(to, QJsonDocument::fromJson(bytes).toJson(QJsonDocument::Compact));
}

bool writeProjects(const QDir &folder) {
    QString error;
    for (const auto &[name, project] :
         {std::pair{"full", ProjectFixtures::fullProject()}, std::pair{"stack", ProjectFixtures::stackProject()}}) {
        // Each fixture gives two files, for example full.vlm and full-compact.vlm. The compact one
        // is read back from the first, so writeProjectFile() has to run before copyCompact().
        const QString path = folder.filePath(QLatin1String(name) + QStringLiteral(".vlm"));
        if (!writeProjectFile(path, project, &error) ||
            !copyCompact(path, folder.filePath(QLatin1String(name) + QStringLiteral("-compact.vlm"))))
            return false;
    }
    // This text does not go through writeProjectFile(), so the corpus also gets a project with
    // just two keys, one of them an empty object.
    return LibraryFixtures::writeFile(folder.filePath(QStringLiteral("minimal.vlm")),
                                      "{\"format_version\":\"0.1\",\"passport\":{}}");
}

bool copyKicadFootprints(const QDir &folder) {
    QDirIterator files(QStringLiteral(VELMORA_TEST_DATA_DIR "/library/kicad"), {QStringLiteral("*.kicad_mod")},
                       QDir::Files, QDirIterator::Subdirectories);
    int count = 0;
    while (files.hasNext()) {
        // Seeds are numbered in the order the iterator finds them, 1.kicad_mod, 2.kicad_mod and so
        // on, so equal file names from different sub-folders do not overwrite each other.
        const QString path = files.next();
        if (!LibraryFixtures::writeFile(folder.filePath(QStringLiteral("%1.kicad_mod").arg(++count)),
                                        LibraryFixtures::readFile(path)))
            return false;
    }
    // Finding no footprint at all is a failure, so a wrong test data folder does not pass as an
    // empty corpus.
    return count > 0;
}

// A catalog as the writer writes it, in a file of the given name.
bool writeCatalog(const QDir &folder, const QString &name, const ComponentLibrary::ComponentCatalog &catalog) {
    return LibraryFixtures::writeFile(folder.filePath(name),
                                      QJsonDocument(LibraryFixtures::catalogObject(catalog)).toJson());
}

ComponentLibrary::ComponentCatalog packCatalog() {
    ComponentLibrary::ComponentCatalog pack;
    pack.footprints = {LibraryFixtures::packFootprint(QStringLiteral("pack_0805"), QStringLiteral("1.0"))};
    // The component is given the same text, pack_0805, as the footprint above; change both
    // together.
    pack.components = {LibraryFixtures::packComponent(QStringLiteral("r_10k"), QStringLiteral("pack_0805"))};
    return pack;
}

bool writeCatalogs(const QDir &folder) {
    return writeCatalog(folder, QStringLiteral("builtin.json"), LibraryFixtures::builtinCatalog()) &&
           writeCatalog(folder, QStringLiteral("pack.json"), packCatalog()) &&
           writeCatalog(folder, QStringLiteral("empty.json"), ComponentLibrary::ComponentCatalog());
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "Usage: fuzz_write_seeds <folder>\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    // Creates the sub-folder of a target before handing it out, as the writers only put files into
    // the folder they are given.
    const auto folder = [&root](const char *target) {
        root.mkpath(QLatin1String(target));
        return QDir(root.filePath(QLatin1String(target)));
    };
    // The chain stops at the first failure, and files written up to then stay. Both catalog
    // targets start from the same three catalogs.
    const bool written = writeProjects(folder("projectfile")) && copyKicadFootprints(folder("kicadfootprint")) &&
                         writeCatalogs(folder("catalogfile")) && writeCatalogs(folder("catalogimport"));
    if (!written) {
        std::fprintf(stderr, "Cannot write the seeds into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
