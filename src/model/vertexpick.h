#pragma once

// The vertex under the cursor: the object's index in its layer list and the vertex's index in the object,
// -1 when none, and the distance to the cursor in layer pixels.
struct VertexPick {
    int objectIndex = -1;
    int vertexIndex = -1;
    double distance = 0.0;

    bool operator==(const VertexPick &) const = default;
};
