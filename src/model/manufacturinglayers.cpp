/*
 * Holds constant tables of layer types, sides and the roles that pair them, and answers every
 * lookup from these tables. Types and sides are indexed by enum value, so their row order is
 * checked at compile time, while roles are searched from the top. Texts and file function strings
 * are turned into enum values by comparing them with the rows, and file functions and file names
 * are built from the row columns. A lookup that finds nothing returns nullopt or nullptr, which
 * the caller must handle.
 */
#include "manufacturinglayers.h"

#include <QStringList>

#include <array>
#include <iterator>

namespace ManufacturingLayers {

namespace {

// Row i of the table is the row of the enum's value i.
template <typename Row, std::size_t N, typename Key> constexpr bool inEnumOrder(const Row (&rows)[N], Key Row::*key) {
    // The key is a pointer to the enum member of the row, so one check serves both tables. If row
    // 1 held enum value 2, the result would be false and the static_assert would stop the build.
    for (std::size_t i = 0; i < N; ++i) {
        if (rows[i].*key != Key(i))
            return false;
    }
    return true;
}

constexpr TypeRow kTypes[] = {
    {Type::Copper, "COPPER", "Copper,", "^Copper,L([1-9][0-9]*),(Top|Inr|Bot)(,[A-Za-z]+)?$", Polarity::Positive,
     "_Copper", false, false},
    {Type::SolderMask, "SOLDER_MASK", "Soldermask,", "^Soldermask,(Top|Bot)(,[1-9][0-9]*)?$", Polarity::Negative,
     "_Solder_Mask", true, true},
    {Type::Silkscreen, "SILKSCREEN", "Legend,", "^Legend,(Top|Bot)(,[1-9][0-9]*)?$", Polarity::Positive, "_Silkscreen",
     true, true},
    {Type::SolderPaste, "SOLDER_PASTE", "Paste,", "^Paste,(Top|Bot)$", Polarity::Positive, "_Paste", false, true},
    {Type::BoardOutline, "BOARD_OUTLINE", "Profile,", "^Profile,(P|NP)$", Polarity::Positive, "_Outline", false, false},
};
static_assert(std::size(kTypes) == kTypeCount);
static_assert(inEnumOrder(kTypes, &TypeRow::type), "the rows of the types are looked up by the enum's value");

constexpr SideRow kSides[] = {
    {Side::Top, "TOP", "Top", "Top"},
    {Side::Bottom, "BOTTOM", "Bot", "Bottom"},
    {Side::Inner, "INNER", "Inr", "Inner"},
    {Side::Board, "BOARD", "", "Board"},
};
static_assert(std::size(kSides) == kSideCount);
static_assert(inEnumOrder(kSides, &SideRow::side), "the rows of the sides are looked up by the enum's value");

// Each pair of type and side occurs once; roleFor would never reach a second row for the same
// pair. The %1 marks take a layer number, and only inner copper is flagged as numbered.
constexpr RoleRow kRoles[] = {
    {Type::Copper, Side::Top, false, "Copper,L%1,Top", "Top Copper", "Верхняя медь", "TC", "#ff0000", nullptr, "TOP"},
    {Type::Copper, Side::Bottom, false, "Copper,L%1,Bot", "Bottom Copper", "Нижняя медь", "BC", "#0000ff", nullptr,
     "BOTTOM"},
    {Type::Copper, Side::Inner, true, "Copper,L%1,Inr", "Inner Copper %1", "Внутренняя медь %1", "IC%1", "#ffff00",
     "#00ff00", "MIDDLE_%1"},
    {Type::SolderMask, Side::Top, false, "Soldermask,Top", "Top Solder Mask", "Верхняя паяльная маска", "TSM",
     "#00a651", nullptr, "TOP"},
    {Type::SolderMask, Side::Bottom, false, "Soldermask,Bot", "Bottom Solder Mask", "Нижняя паяльная маска", "BSM",
     "#800080", nullptr, "BOTTOM"},
    {Type::Silkscreen, Side::Top, false, "Legend,Top", "Top Silkscreen", "Верхняя шелкография", "TSS", "#ffffff",
     nullptr, "TOP"},
    {Type::Silkscreen, Side::Bottom, false, "Legend,Bot", "Bottom Silkscreen", "Нижняя шелкография", "BSS", "#808080",
     nullptr, "BOTTOM"},
    {Type::SolderPaste, Side::Top, false, "Paste,Top", "Top Paste", "Верхняя паста", "TP", "#d0d0d0", nullptr, "TOP"},
    {Type::SolderPaste, Side::Bottom, false, "Paste,Bot", "Bottom Paste", "Нижняя паста", "BP", "#a0a0a0", nullptr,
     "BOTTOM"},
    {Type::BoardOutline, Side::Board, false, "Profile,NP", "Board Outline", "Контур платы", "OUT", "#ffff00", nullptr,
     "BOARD"},
};

// The texts of a table in enum order, as Qt strings.
template <typename Row, std::size_t N> std::array<QString, N> textsOf(const Row (&rows)[N]) {
    // Latin-1 is enough for the ASCII text column, but it would garble the Cyrillic names of the
    // roles table.
    std::array<QString, N> texts;
    for (std::size_t i = 0; i < N; ++i)
        texts[i] = QString::fromLatin1(rows[i].text);
    return texts;
}

} // namespace

std::span<const TypeRow> types() {
    return kTypes;
}

std::span<const SideRow> sides() {
    return kSides;
}

std::span<const RoleRow> roles() {
    return kRoles;
}

const TypeRow &row(Type type) {
    // The enum value is the index itself, so a new type needs its row at the same position.
    return kTypes[int(type)];
}

const SideRow &row(Side side) {
    return kSides[int(side)];
}

// Made once: the texts are asked for on every look at a layer's type or side.
const QString &text(Type type) {
    static const std::array<QString, kTypeCount> texts = textsOf(kTypes);
    return texts[size_t(type)];
}

const QString &text(Side side) {
    static const std::array<QString, kSideCount> texts = textsOf(kSides);
    return texts[size_t(side)];
}

std::optional<Type> typeFromText(const QString &text) {
    for (const TypeRow &type : kTypes) {
        // The match is exact and case-sensitive: "COPPER" is found, "Copper" is not.
        if (text == QLatin1String(type.text))
            return type.type;
    }
    return std::nullopt;
}

std::optional<Side> sideFromText(const QString &text) {
    for (const SideRow &side : kSides) {
        if (text == QLatin1String(side.text))
            return side.side;
    }
    return std::nullopt;
}

const RoleRow *roleFor(Type type, Side side) {
    for (const RoleRow &role : kRoles) {
        // Pairs without a row give nullptr, for example BoardOutline with Top.
        if (role.type == type && role.side == side)
            return &role;
    }
    return nullptr;
}

const RoleRow *onlyRoleOf(Type type) {
    const RoleRow *found = nullptr;
    for (const RoleRow &role : kRoles) {
        if (role.type != type)
            continue;
        // A second match means the type alone does not decide the role. Copper has three rows and
        // gives nullptr, BoardOutline has one and gives that row.
        if (found)
            return nullptr;
        found = &role;
    }
    return found;
}

std::optional<Type> typeOfFileFunction(const QString &fileFunction) {
    for (const TypeRow &type : kTypes) {
        // The prefix ends in a comma, so "Copper,L1,Top" matches but a bare "Copper" does not. The
        // fields after the prefix are not checked here.
        if (fileFunction.startsWith(QLatin1String(type.fileFunctionPrefix)))
            return type.type;
    }
    return std::nullopt;
}

QString fileFunction(const RoleRow &role, int copperLayerNumber) {
    const QString pattern = QString::fromLatin1(role.fileFunction);
    // Copper patterns carry a %1, so layer 2 on top gives "Copper,L2,Top". The other patterns have
    // no mark, and calling arg on them would make Qt print a warning.
    return role.type == Type::Copper ? pattern.arg(copperLayerNumber) : pattern;
}

std::optional<Side> technologicalSideOfFileFunction(const QString &fileFunction) {
    const QStringList fields = fileFunction.split(QLatin1Char(','));
    if (fields.size() < 2)
        return std::nullopt;
    for (const RoleRow &role : kRoles) {
        // The side is the second field in types that follow copper, so "Soldermask,Top,1" gives
        // Top. In "Copper,L1,Top" that field is "L1", which matches no side word, so the result is
        // nullopt.
        if (row(role.type).followsCopper && fields.at(1) == QLatin1String(row(role.side).fileFunctionWord))
            return role.side;
    }
    return std::nullopt;
}

QString polarityText(Polarity polarity) {
    switch (polarity) {
    case Polarity::Positive:
        return QStringLiteral("Positive");
    case Polarity::Negative:
        return QStringLiteral("Negative");
    }
    return QString();
}

QString polarityText(Type type) {
    return polarityText(row(type).polarity);
}

QString filePolarity(const QString &fileFunction) {
    const std::optional<Type> type = typeOfFileFunction(fileFunction);
    // An unrecognised file function counts as positive.
    return type ? polarityText(*type) : polarityText(Polarity::Positive);
}

QString fileName(Type type, std::optional<Side> side, int copperLayerNumber, const QString &functionIndexSuffix) {
    // Without a side, or with a pair that has no row, role is null and the name gets neither side
    // word nor layer number: copper without a side becomes "_Copper.gbr".
    const RoleRow *role = side ? roleFor(type, *side) : nullptr;
    const TypeRow &typeRow = row(type);
    QString name = role ? QString::fromLatin1(row(role->side).fileNameWord) : QString();
    name += QLatin1String(typeRow.fileNameStem);
    // Inner copper on layer 2 becomes "Inner_Copper_L2.gbr". The number keeps several inner layers
    // from sharing one name.
    if (role && role->numbered)
        name += QStringLiteral("_L%1").arg(copperLayerNumber);
    // The suffix is appended as given, so the caller supplies any separator; types without this
    // flag ignore it.
    if (typeRow.fileNameKeepsFunctionIndex)
        name += functionIndexSuffix;
    return name + QStringLiteral(".gbr");
}

} // namespace ManufacturingLayers
