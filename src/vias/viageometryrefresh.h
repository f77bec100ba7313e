#pragma once

class CADProject;

// After the synchronization or calibration of a layer changed: every VIA link takes the board centre of its MASTER
// VIA as the MASTER layer now maps it, every VIA with a copper diameter gets its pixel radius from its layer's scale,
// and every VIA's board centre follows (its link's centre, else its own pixel centre).
void refreshViaGeometryAfterSync(CADProject &project);
