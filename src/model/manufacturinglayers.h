#pragma once

#include <QString>

#include <optional>
#include <span>

// What a CAD layer becomes in the manufacturing output, answered in one place: the type a layer stores
// ("SOLDER_MASK") and its side ("TOP"), the Gerber file function and polarity of its file, the file's name, and the
// role it plays in the layer stack (name, short code, colour, photo slot). A new kind of manufacturing layer is a
// new row of these tables; the switches over the enums below have no default, so the compiler finds the places
// that must learn about it.
namespace ManufacturingLayers {

enum class Type { Copper, SolderMask, Silkscreen, SolderPaste, BoardOutline };
inline constexpr int kTypeCount = 5;

enum class Side { Top, Bottom, Inner, Board };
inline constexpr int kSideCount = 4;

enum class Polarity { Positive, Negative };

// One manufacturing type.
struct TypeRow {
    Type type;
    const char *text;                // as a layer stores it: "SOLDER_MASK"
    const char *fileFunctionPrefix;  // what each Gerber file function of the type begins with: "Soldermask,"
    const char *fileFunctionPattern; // the file functions of the type that a Gerber file may carry
    Polarity polarity;
    const char *fileNameStem;        // what follows the side in the file name: "_Solder_Mask"
    bool fileNameKeepsFunctionIndex; // the file function's third field ("Soldermask,Top,2") goes into the name
    bool followsCopper;              // takes its synchronization from the copper layer of its side
};

// One side of the board.
struct SideRow {
    Side side;
    const char *text;             // as a layer stores it: "TOP"
    const char *fileFunctionWord; // in a Gerber file function: "Top", "Bot", "Inr"; empty for the board
    const char *fileNameWord;     // at the start of a file name: "Top", "Bottom", "Inner", "Board"
};

// One role a CAD layer can play: a type on a side. The inner copper row stands for every inner copper layer and
// takes the layer's number for %1 in its texts.
struct RoleRow {
    Type type;
    Side side;
    bool numbered;            // the inner copper layers, counted from 1
    const char *fileFunction; // %1: the copper layer number in the stack, from 1 at the top
    const char *name;         // "Top Copper", "Inner Copper %1"
    const char *russianName;  // the name in the interface's other language
    const char *shortCode;    // "TC", "IC%1"
    const char *color;        // "#rrggbb", lower case; of the odd-numbered inner copper layers
    const char *evenColor;    // of the even-numbered inner copper layers; nullptr for the others
    const char *slot;         // the photo slot of the role: "TOP", "MIDDLE_%1"
};

std::span<const TypeRow> types();
std::span<const SideRow> sides();
// In the order a layer stack lists them: the inner copper layers go after the two outer copper layers.
std::span<const RoleRow> roles();

const TypeRow &row(Type type);
const SideRow &row(Side side);
const QString &text(Type type);
const QString &text(Side side);

// The type or side a stored text names, compared exactly (callers trim and upper-case first).
std::optional<Type> typeFromText(const QString &text);
std::optional<Side> sideFromText(const QString &text);

// The role of a type on a side; nullptr when the type has no layer there.
const RoleRow *roleFor(Type type, Side side);
// The role of a type that lies on one side only (the board outline); nullptr for the others.
const RoleRow *onlyRoleOf(Type type);

// The type a Gerber file function belongs to, by its first field.
std::optional<Type> typeOfFileFunction(const QString &fileFunction);
// The file function of a role; copperLayerNumber is used by the copper roles only.
QString fileFunction(const RoleRow &role, int copperLayerNumber);
// The side a technological layer's file function names in its second field ("Soldermask,Bot"); none for others.
std::optional<Side> technologicalSideOfFileFunction(const QString &fileFunction);

// "Positive" or "Negative": of a polarity, of a type, and of a file function (a function of no known type is
// positive).
QString polarityText(Polarity polarity);
QString polarityText(Type type);
QString filePolarity(const QString &fileFunction);

// The name of the Gerber file of a type on a side: the side's word (none without a side or where the type has no
// layer), the type's stem, for inner copper "_L" and the layer's number in the stack, for the types that keep it the
// file function's index suffix ("_2"), and ".gbr": "Top_Solder_Mask_2.gbr", "Inner_Copper_L3.gbr".
QString fileName(Type type, std::optional<Side> side, int copperLayerNumber, const QString &functionIndexSuffix);

} // namespace ManufacturingLayers
