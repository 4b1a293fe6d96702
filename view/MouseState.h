#pragma once

// What the page view remembers between mouse messages while a tool is used.

#include <memory>
#include <vector>

#include "model/library/Vector3.h"
#include "platform/base/String.h"
#include "platform/ui/Types.h"

class CEntity;
class CImageBlock;
class QScrollBar;

// The print scale after a print-area corner has been dragged to a new x distance from its opposite
// corner; false (the scale stays) below one window pixel of distance.
bool PrintScaleForDrag(double printScale, double pickedDistance, double newDistance, double onePixel,
                       double& result);

struct CMouseState {
    CPoint down{0, 0};         // window pixels of the last left press (after angle lock)
    CPoint second{0, 0};       // the last release
    CPoint last{0, 0};         // the last position handled
    CPoint downOffsets{0, 0};  // the scroll offsets at that press
    CVector3 downPage, upPage, currentPage;
    std::vector<CVector3> clickList;
    bool dragged = false;
    bool ignoreNextRelease = false;
    bool readoutActive = false;
    bool readoutDrawn = false;
    CString cursorText;
    CPoint cursorTextAt{0, 0};
    CPoint bandFrom{0, 0}, bandTo{0, 0};  // the rubber band on screen
    int bandColour = 0, bandWidth = 0;
    bool hotspotUnderCursor = false;
    // Right button: the press with and without the scroll offsets, and whether it is held.
    CPoint rightDown{0, 0}, rightDownClient{0, 0}, rightUp{0, 0};
    bool rightHeld = false;
    int wheelRemainder = 0;  // wheel deltas add up to one step of 120
    // The page coordinates of the client area's lower-left and upper-right corners.
    CVector3 visibleLow, visibleHigh;
    QScrollBar* hBar = nullptr;
    QScrollBar* vBar = nullptr;
    bool syncingBars = false;
    bool selecting = false;  // the selection rectangle is on screen
    // The Move tool: a drag of the selection under way, whether its press hit an entity, where it began
    // and where the last move left it (page points).
    bool moving = false, moveHit = false;
    CVector3 movedFrom, movePrevious;
    // The print-area corner being dragged, its x distance from the opposite corner and the print scale
    // when it was picked.
    int printCorner = -1;
    // The rectangle tools: the rubber band after the first corner, and the last rectangle placed (window
    // pixels), which an undragged click places again.
    bool shaping = false;
    bool straightSecondClick = false;  // the straight highlight's press that ends a clicked line
    CRect shape{0, 0, 0, 0};
    double lastRoundDiameter = 0;
    CEntity* arrow = nullptr;  // the arrow placed by the first click of the arrow tool  // page units, of the
                               // last round hotspot
    double handleDistance = 0, printScaleAtPick = 0;
    // The ellipse or polygon that the first click made and the next one completes.
    CEntity* shapeEntity = nullptr;
    bool arcPossible = false;  // the three-point arc's points so far lie on a circle with the cursor
    // The picture that the image overlay tool places; it goes into the entity it makes.
    std::shared_ptr<CImageBlock> pendingImage;
    // The entity edited in place by its handles, and the handle being dragged (-1 for none).
    CEntity* editedEntity = nullptr;
    int handleIndex = -1;
    // The edited entity as it was when its handle was picked, so that the drag is one undo step.
    std::shared_ptr<CEntity> editBefore;
    bool editMoved = false;
    bool pressMagnifier = false;  // the magnified square around a polyline tool's press is shown
    // The file the attachment tool attaches next, chosen by the Attachment command.
    CString attachmentFile;
    // The pending image is a seal: its date text, its size in page-image pixels and the date's height.
    bool sealChosen = false;
    CString sealDate;
    int sealHeight = 0, sealWidth = 0;
    double sealTextHeight = 0;
    bool sealOutline = false;  // the seal's outline is drawn at the shape rectangle
    // The entity the last move found under the cursor, the one whose handles the hover shows and where
    // those handles were drawn (window pixels), so that only they are taken away again.
    CEntity* underCursor = nullptr;
    CEntity* hovered = nullptr;
    std::vector<CPoint> hoverMarks;
};
