/*
 * Runs a fixed, ordered list of steps against one TourContext that all of them share, logging each
 * step's name and its outcome. Most steps drive the viewer the way a user would: they post mouse
 * and key messages to its input window, pump the message loop, then read the host's counters or
 * node fields back and compare them. Order matters because steps hand state on: LoadPlainModel
 * fills spLamp for ReadAndWriteFields, OpenTheStudy swaps in a new viewer and fills the study
 * nodes for every later step, and the list file saved by one step is uploaded by another.
 */
#include "DemoTour.h"

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>

#include "DemoLog.h"
#include "DemoWorld.h"
#include "Screenshot.h"
#include "WorldQueries.h"
#include "atl/AtlResource.h"

namespace {

// Only Failed counts against the tour; Skipped is logged but counts as neither a pass nor a
// failure.
enum class Outcome { Passed, Failed, Skipped };

// Maps a step's combined check to Passed or Failed; it never yields Skipped.
Outcome Check(bool ok) {
    return ok ? Outcome::Passed : Outcome::Failed;
}

// The nodes of the interactive world (demo/models/study.wrl) that the tour drives and reads.
struct StudyNodes {
    CComPtr<INodeObject> spOverview;   // the Viewpoint bound when the world loads
    CComPtr<INodeObject> spCloseUp;    // the Viewpoint that the board's Anchor binds
    CComPtr<INodeObject> spGlobeStand; // the Transform of the globe and its SphereSensor
    CComPtr<INodeObject> spGlobe;      // the Transform that the SphereSensor turns
    CComPtr<INodeObject> spButton;     // the Transform of the button and its TouchSensor
    CComPtr<INodeObject> spBulb;       // the Switch that the Script sets
    CComPtr<INodeObject> spLabel;      // the Text that the Script writes
    CComPtr<INodeObject> spBoard;      // the Transform of the board, an Anchor to CloseUp
};

// One instance lives through the whole tour. host and mainWnd are references, so the context must
// not outlive them. spLamp stays null until LoadPlainModel sets it, and study stays empty until
// OpenTheStudy fills it.
struct TourContext {
    CDemoHost& host;
    CWindow& mainWnd;
    CString strDataFolder; // demo-data\ beside the executable
    bool bPictures;        // nobody is at the screen: the tour saves its pictures
    CComPtr<INodeObject> spLamp;
    StudyNodes study;
};

// Pump rounds given to a change that animates the camera, so the glide has ended before the view
// is read back.
constexpr int kGlideRounds = 40;
// The drag that turns the globe: kDragMoves moves of kDragStep pixels to the right.
constexpr int kDragMoves = 4;
// With 4 moves of 10 pixels, the drag ends 40 pixels to the right of the press.
constexpr int kDragStep = 10;
// Joined to the data folder. The picture name, by contrast, is resolved against the current folder
// when it is saved.
constexpr wchar_t kStudyWorld[] = L"study.wrl";
constexpr wchar_t kStudyPicture[] = L"demo-study-screenshot.png";

// Passes only when Create succeeded and both the view service and the node collection are set; the
// sink count is only logged.
Outcome CreateViewer(TourContext& t) {
    CDemoHost& h = t.host;
    const bool created = h.m_view.Create(h, t.mainWnd);
    DemoLog(L"  control created and wired: %d, sinks: %d", created,
            static_cast<int>(h.m_vecSinks.size()));
    return Check(created && h.m_view.m_spViewService && h.m_view.m_spNodes);
}

// The messages are posted, not sent, so nothing reaches the handlers until the queue is pumped.
Outcome InputReachesHandlers(TourContext& t) {
    const HWND hInput = t.host.ViewerInputWindow();
    ::PostMessageW(hInput, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 150));
    ::PostMessageW(hInput, WM_LBUTTONUP, 0, MAKELPARAM(200, 150));
    ::PostMessageW(hInput, WM_KEYDOWN, 'A', 0);
    ::PostMessageW(hInput, WM_KEYUP, 'A', 0);
    PumpMessages();
    // Counts are checked as at least one, so counts left over from earlier input still pass.
    return Check(t.host.m_nMouseDowns >= 1 && t.host.m_nMouseUps >= 1 && t.host.m_nClicks >= 1 &&
                 t.host.m_nKeyDowns >= 1);
}

// Logs the names the host reports even when the add fails. Callers pass nullptr when they need no
// node back.
bool AddModel(TourContext& t, const CString& strPath, CComPtr<INodeObject>* pspNode) {
    CDemoHost& h = t.host;
    CString strNodeName, strObjectName;
    const bool ok = h.AddObjectFromModelFile(h.m_view.m_spEngine, h.m_view.m_spNodes, strPath,
                                             pspNode, &strNodeName, &strObjectName);
    DemoLog(L"  %ls: %ls, node name %ls, object name \"%ls\"", strPath.GetString(),
            ok ? L"added" : L"NOT added", strNodeName.GetString(), strObjectName.GetString());
    return ok;
}

Outcome LoadPlainModel(TourContext& t) {
    // std::addressof hands over the CComPtr itself rather than what CComPtr's overloaded operator&
    // returns.
    return Check(AddModel(t, t.strDataFolder + L"lamp.wrl", std::addressof(t.spLamp)));
}

Outcome LoadPackedModel(TourContext& t) {
    CDemoHost& h = t.host;
    // The packed file's bytes are offered to the engine first; only after it refuses them
    // does the reader unpack them.
    if (FAILED(h.m_spModelReader.CoCreateInstance(CLSID_StandinModelReader)))
        return Outcome::Failed;
    return Check(AddModel(t, t.strDataFolder + L"stool.vmpk", nullptr));
}

Outcome ReadAndWriteFields(TourContext& t) {
    CDemoHost& h = t.host;
    float translation[3] = {};
    // The last argument chooses the direction: true reads the field, false writes it.
    bool ok = h.OperatorSFVec3fFieldValue(L"translation", t.spLamp, translation, true);
    DemoLog(L"  translation was %.2f %.2f %.2f", translation[0], translation[1], translation[2]);
    // Read, shift x by half a unit, write, then read back and compare exactly: an x of 1.00 must
    // come back as 1.50.
    translation[0] += 0.5f;
    ok = ok && h.OperatorSFVec3fFieldValue(L"translation", t.spLamp, translation, false);
    float readBack[3] = {};
    ok = ok && h.OperatorSFVec3fFieldValue(L"translation", t.spLamp, readBack, true) &&
         readBack[0] == translation[0];
    DemoLog(L"  translation now %.2f %.2f %.2f", readBack[0], readBack[1], readBack[2]);

    // Axis (0, 1, 0) with 0.6 rad: a turn about the vertical. It is written but never read back.
    float rotation[4] = {0, 1, 0, 0.6f};
    ok = ok && h.OperatorSFRotationFieldValue(L"rotation", t.spLamp, rotation, false);

    CString strTitle;
    ok = ok && h.OperatorMFStringFieldValue(L"title", t.spLamp, strTitle, true);
    DemoLog(L"  title was \"%ls\"", strTitle.GetString());
    // A title of "Lamp" becomes "Lamp (moved)". strTitle is then reused as the read-back target so
    // it can be compared with what was written.
    CString strNewTitle = strTitle + L" (moved)";
    ok = ok && h.OperatorMFStringFieldValue(L"title", t.spLamp, strNewTitle, false);
    ok = ok && h.OperatorMFStringFieldValue(L"title", t.spLamp, strTitle, true) &&
         strTitle == strNewTitle;
    DemoLog(L"  title now \"%ls\"", strTitle.GetString());

    CString strObjectName;
    ok = ok && h.OperatorSFStringFieldValue(L"_object_name_", t.spLamp, strObjectName, true);
    // The vector read of a string field is expected to fail and is logged as "yes" when it does,
    // but that result is not part of ok.
    DemoLog(L"  object name \"%ls\"; a field that is not a vector refuses vector access: %ls",
            strObjectName.GetString(),
            h.OperatorSFVec3fFieldValue(L"_object_name_", t.spLamp, readBack, true) ? L"no"
                                                                                    : L"yes");
    return Check(ok);
}

// Sets a view that shows the three models side by side, a little from above.
Outcome FrameTheModels(TourContext& t) {
    // Starts from the current view so fields the step does not set keep their values. The pan,
    // distance and axis-angle are then overwritten.
    CDemoHost& h = t.host;
    ViewRecord view{};
    if (FAILED(h.m_view.m_spViewService->GetView(&view)))
        return Outcome::Failed;
    view.fPanX = 0;
    view.fPanY = 0;
    view.fDistance = 4.6f;
    view.fAxis[0] = 1;
    view.fAxis[1] = 0;
    view.fAxis[2] = 0;
    // A turn of -0.2 rad about the x axis, logged as 0.20 rad down.
    view.fAngle = -0.2f;
    const int nMovesBefore = h.m_nCameraMoves;
    const bool ok = SUCCEEDED(h.m_view.m_spViewService->SetView(&view, VIEW_SET_ANIMATED_NOTIFY));
    PumpMessages(kGlideRounds);
    DemoLog(L"  view set to distance %.1f, looking %.2f rad down", view.fDistance, -view.fAngle);
    // The animated set must report exactly one camera move once kGlideRounds have been pumped.
    return Check(ok && h.m_nCameraMoves == nMovesBefore + 1);
}

Outcome NavigateWithArrowKeys(TourContext& t) {
    CDemoHost& h = t.host;
    // Headlight on, speed 3, EXAMINE, LINEAR; the getters read them back, but only the headlight
    // and the speed are checked.
    bool ok = h.SetNavigationInfo(h.m_view.m_spCortona, true, 3, L"EXAMINE", L"LINEAR");
    LONG bHeadlight = 0;
    SHORT nSpeed = 0;
    CUniqueBstr type, transition;
    h.m_view.m_spCortona->get_Headlight(&bHeadlight);
    h.m_view.m_spCortona->get_Speed(&nSpeed);
    h.m_view.m_spCortona->get_NavigationType(type.put());
    h.m_view.m_spCortona->get_TransitionType(transition.put());
    DemoLog(L"  navigation: headlight %ld, speed %d, type %ls, transition %ls", bHeadlight, nSpeed,
            type.get(), transition.get());

    ViewRecord before{}, after{}, back{};
    h.m_view.m_spViewService->GetView(&before);
    const int nMovesBefore = h.m_nCameraMoves;
    const HWND hInput = h.ViewerInputWindow();
    // Each key is expected to pan one unit: three lefts and two ups take the pan from (0, 0) to
    // (-3, 2).
    for (WPARAM key : {VK_LEFT, VK_LEFT, VK_LEFT, VK_UP, VK_UP})
        ::PostMessageW(hInput, WM_KEYDOWN, key, 0);
    PumpMessages(kGlideRounds);
    h.m_view.m_spViewService->GetView(&after);
    DemoLog(L"  view moved from (%.1f, %.1f) to (%.1f, %.1f)", before.fPanX, before.fPanY,
            after.fPanX, after.fPanY);
    // And back again, so the models are in the middle once more.
    for (WPARAM key : {VK_RIGHT, VK_RIGHT, VK_RIGHT, VK_DOWN, VK_DOWN})
        ::PostMessageW(hInput, WM_KEYDOWN, key, 0);
    PumpMessages(kGlideRounds);
    h.m_view.m_spViewService->GetView(&back);
    DemoLog(L"  and back to (%.1f, %.1f); frame rate reported %d times", back.fPanX, back.fPanY,
            h.m_nFrameRates);
    // Exact float equality, and exactly ten camera moves: one for each key posted in both
    // directions.
    ok = ok && bHeadlight == 1 && nSpeed == 3 && after.fPanX == before.fPanX - 3 &&
         after.fPanY == before.fPanY + 2 && back.fPanX == before.fPanX &&
         back.fPanY == before.fPanY && h.m_nCameraMoves - nMovesBefore == 10;
    return Check(ok);
}

Outcome SaveAndOpenLineList(TourContext& t) {
    CDemoHost& h = t.host;
    // The empty entry makes the round trip prove that blank lines survive. The reopened list must
    // equal this one in order.
    const std::vector<CString> lines = {L"lamp.wrl", L"", L"stool.vmpk", L"chair.wrl"};
    const CString strPath = t.strDataFolder + L"recent-models.txt";
    std::vector<CString> reopened;
    // The recent-models.txt written here is the file DownloadAndUpload uploads later, so this step
    // must come first.
    const bool ok = h.SaveConfigeFile(strPath, lines) && h.OpenConfigeFile(strPath, reopened, 260);
    DemoLog(L"  saved %d lines, reopened %d", static_cast<int>(lines.size()),
            static_cast<int>(reopened.size()));
    return Check(ok && reopened == lines);
}

Outcome DownloadAndUpload(TourContext& t) {
    CDemoHost& h = t.host;
    // Without the variable the step is skipped. A value that is not a number gives port 0 through
    // _wtoi.
    const wchar_t* pszPort = _wgetenv(L"VELMORA_HTTP_PORT");
    if (!pszPort) {
        DemoLog(L"  no local file server (VELMORA_HTTP_PORT is not set)");
        return Outcome::Skipped;
    }
    // The tour talks to the local server only; the host's default address is never used.
    bool ok = h.InitFileTransfer(h.m_spInstallCtl, h.m_strServiceName, L"127.0.0.1", _wtoi(pszPort),
                                 h.m_strLocalFolder);
    DemoLog(L"  local folder %ls", h.m_strLocalFolder.GetString());
    ok = ok && h.DownloadFile(L"chair.wrl", false);
    DemoLog(L"  chair.wrl downloaded: %ls", ok ? L"yes" : L"no");
    // The chair is loaded from the downloaded copy; it is the object ClickNamesTheObject expects
    // to find in the middle of the viewer.
    ok = ok && AddModel(t, h.m_strLocalFolder + L"chair.wrl", nullptr);
    // The upload is tried even when the download failed, but both must succeed for the step to
    // pass.
    const bool uploaded = h.UploadFile(t.strDataFolder + L"recent-models.txt", false);
    DemoLog(L"  recent-models.txt uploaded: %ls", uploaded ? L"yes" : L"no");
    return Check(ok && uploaded);
}

Outcome UseStringUtilities(TourContext& t) {
    CDemoHost& h = t.host;
    std::vector<CString> parts;
    // The check expects the empty piece between the two semicolons to be dropped, leaving 3 parts.
    bool ok = h.Split(L"lamp;stool;;chair", L";", parts, true) && parts.size() == 3;
    const CString joined = h.Join(parts, L", ");
    const CString upper = h.To_Upper_lower(joined, true);
    // In "lamp, stool, chair", ", " occurs at 4 and at 11; index 1 asks for the second one, so 11
    // is expected.
    const int second = h.Find_Nth(joined, L", ", 1);
    const CString replaced = h.Replace_First(joined, L"stool", L"bench");
    // Dashes are stripped from both ends: "--model--" must give "model".
    const CString trimmed = h.Trim_Any_Of(L"--model--", L"-", 0);
    DemoLog(L"  Split+Join: \"%ls\"; upper: \"%ls\"; second \", \" at %d; replaced: \"%ls\"; "
            L"trimmed: \"%ls\"",
            joined.GetString(), upper.GetString(), second, replaced.GetString(),
            trimmed.GetString());
    ok = ok && joined == L"lamp, stool, chair" && upper == L"LAMP, STOOL, CHAIR" && second == 11 &&
         replaced == L"lamp, bench, chair" && trimmed == L"model";
    return Check(ok);
}

// A left click in the viewer, as the user makes it.
void ClickAt(TourContext& t, POINT pt, int nRounds = 5) {
    const HWND hInput = t.host.ViewerInputWindow();
    ::PostMessageW(hInput, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    ::PostMessageW(hInput, WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    // The default 5 rounds handle a plain click; BindTheCloseUp passes kGlideRounds so the camera
    // glide can finish.
    PumpMessages(nRounds);
}

// A click in the middle of the viewer lands on the chair: its anchor names it in the tip.
Outcome ClickNamesTheObject(TourContext& t) {
    CDemoHost& h = t.host;
    // The tip dialog must exist before the click, or the visibility check has nothing to test.
    if (!h.InitTipDlg())
        return Outcome::Failed;
    const HWND hInput = h.ViewerInputWindow();
    RECT rc{};
    ::GetClientRect(hInput, &rc);
    // Cleared first, so an anchor left by an earlier click cannot satisfy the check.
    h.m_strLastAnchor.Empty();
    // The middle of the client area: a 640 by 480 client is clicked at (320, 240).
    ClickAt(t, POINT{rc.right / 2, rc.bottom / 2});
    DemoLog(L"  clicked at (%ld, %ld): \"%ls\"", rc.right / 2, rc.bottom / 2,
            h.m_strLastAnchor.GetString());
    return Check(h.m_strLastAnchor == L"Chair" && h.m_pTipDlg && h.m_pTipDlg->IsWindowVisible());
}

// The tour's pictures go to the current folder, and only when nobody is at the screen.
Outcome SavePicture(TourContext& t, const wchar_t* pszFile) {
    // A skipped picture leaves the tour's failure count unchanged.
    if (!t.bPictures)
        return Outcome::Skipped;
    return Check(SaveDemoPicture(t.mainWnd, pszFile));
}

Outcome SaveModelsPicture(TourContext& t) {
    return SavePicture(t, kDemoPicture);
}

// The world as it is, without the tip that the host shows (or is waiting to show) where the
// drag's last move came to rest.
Outcome SaveStudyPicture(TourContext& t) {
    ::KillTimer(t.mainWnd, kHoverTimer);
    // Both the timer and the tip are cleared, so neither a waiting tip nor a shown one reaches the
    // picture.
    t.host.HideTip();
    return SavePicture(t, kStudyPicture);
}

// True only for a VT_BOOL holding VARIANT_TRUE. An unreadable field counts as unbound, so a check
// of !IsBound also passes when the read fails.
bool IsBound(TourContext& t, INodeObject* pViewpoint) {
    CUniqueVariant bound;
    return ReadVariantField(t.host, pViewpoint, L"isBound", bound) && V_VT(&bound) == VT_BOOL &&
           V_BOOL(&bound) == VARIANT_TRUE;
}

// Where the origin of a placed node (a Transform's translation; the study's nodes sit in
// no other Transform) shows in the viewer, seen from the Overview Viewpoint, which is bound.
bool AimAt(TourContext& t, INodeObject* pPlace, POINT& pt) {
    // Needs study.spOverview, so it only works after OpenTheStudy. Any failed read, or a
    // fieldOfView that is not VT_R4, returns false and leaves pt untouched; otherwise PixelOf
    // projects the place into the client size.
    CDemoHost& h = t.host;
    INodeObject* pView = t.study.spOverview;
    Vec3 place{}, eye{};
    Rotation orientation{};
    CUniqueVariant fieldOfView;
    RECT rc{};
    if (!h.OperatorSFVec3fFieldValue(L"translation", pPlace, place.data(), true) ||
        !h.OperatorSFVec3fFieldValue(L"position", pView, eye.data(), true) ||
        !h.OperatorSFRotationFieldValue(L"orientation", pView, orientation.data(), true) ||
        !ReadVariantField(h, pView, L"fieldOfView", fieldOfView) || V_VT(&fieldOfView) != VT_R4 ||
        !::GetClientRect(h.ViewerInputWindow(), &rc))
        return false;
    pt = PixelOf(place, eye, orientation, V_R4(&fieldOfView), SIZE{rc.right, rc.bottom});
    return true;
}

Outcome OpenTheStudy(TourContext& t) {
    CDemoHost& h = t.host;
    CString strProblem;
    // On failure OpenWorld keeps the current viewer, and its reason is logged.
    if (!OpenWorld(h, t.strDataFolder + kStudyWorld, strProblem)) {
        DemoLog(L"  %ls", strProblem.GetString());
        return Outcome::Failed;
    }
    // Drawn once: a click finds what the frame drawn shows.
    PumpMessages();
    StudyNodes& s = t.study;
    // Each entry binds a reference into t.study, so the loop fills the fields in place.
    const struct {
        const wchar_t* pszName;
        CComPtr<INodeObject>& spNode;
    } names[] = {{L"Overview", s.spOverview},     {L"CloseUp", s.spCloseUp},
                 {L"GlobeStand", s.spGlobeStand}, {L"Globe", s.spGlobe},
                 {L"Button", s.spButton},         {L"Bulb", s.spBulb},
                 {L"LightLabel", s.spLabel},      {L"Board", s.spBoard}};
    bool ok = true;
    // The loop goes on after a miss so every missing name is logged, not just the first.
    for (const auto& name : names) {
        name.spNode = FindNamedNode(h.m_view.m_spNodes, name.pszName);
        if (!name.spNode) {
            DemoLog(L"  no node named %ls", name.pszName);
            ok = false;
        }
    }
    // At load the Overview must be bound and the CloseUp must not.
    ok = ok && IsBound(t, s.spOverview) && !IsBound(t, s.spCloseUp);
    DemoLog(L"  the study's nodes found, Overview bound: %ls", ok ? L"yes" : L"no");
    return Check(ok);
}

// A drag from the middle of the globe to its right turns it about the vertical: the press is
// the SphereSensor's, so the camera stays where it is.
Outcome TurnTheGlobe(TourContext& t) {
    CDemoHost& h = t.host;
    POINT press{};
    // The press lands on the projected origin of GlobeStand.
    if (!AimAt(t, t.study.spGlobeStand, press))
        return Outcome::Failed;
    const HWND hInput = h.ViewerInputWindow();
    const int nMovesBefore = h.m_nCameraMoves;
    POINT pt = press;
    ::PostMessageW(hInput, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    for (int i = 0; i < kDragMoves; ++i) {
        pt.x += kDragStep;
        ::PostMessageW(hInput, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
        // One round per move, so each move is handled before the next is posted.
        PumpMessages(1);
    }
    ::PostMessageW(hInput, WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    PumpMessages();
    Rotation rotation{};
    const bool bRead =
        h.OperatorSFRotationFieldValue(L"rotation", t.study.spGlobe, rotation.data(), true);
    // The same turn whichever way the axis is written.
    const float fAboutUp = rotation[1] < 0 ? -rotation[3] : rotation[3];
    DemoLog(L"  dragged from (%ld, %ld) to (%ld, %ld): the globe's rotation is %.2f %.2f %.2f "
            L"%.2f, %.2f rad about the vertical",
            press.x, press.y, pt.x, pt.y, rotation[0], rotation[1], rotation[2], rotation[3],
            fAboutUp);
    // The axis must be nearly vertical, the turn between 0.3 and 1.3 rad, and the camera move
    // count unchanged.
    return Check(bRead && std::fabs(rotation[1]) > 0.95f && fAboutUp > 0.3f && fAboutUp < 1.3f &&
                 h.m_nCameraMoves == nMovesBefore);
}

// Each click on the button reaches the Script, which toggles the lamp's Switch and writes the
// label: on, off, and on again for the picture.
Outcome SwitchTheLamp(TourContext& t) {
    CDemoHost& h = t.host;
    POINT pt{};
    if (!AimAt(t, t.study.spButton, pt))
        return Outcome::Failed;
    bool ok = true;
    // The clicks must give whichChoice 1, 0 and 1 in turn, ending with the lamp on for the picture
    // that follows.
    for (const LONG nChoice : {1, 0, 1}) {
        ClickAt(t, pt);
        CUniqueVariant choice;
        CString strLabel;
        // An unreadable or non-I4 choice, or an unreadable label, ends the step at once as Failed.
        if (!ReadVariantField(h, t.study.spBulb, L"whichChoice", choice) ||
            V_VT(&choice) != VT_I4 ||
            !h.OperatorMFStringFieldValue(L"string", t.study.spLabel, strLabel, true)) {
            DemoLog(L"  the Switch's choice or the label cannot be read");
            return Outcome::Failed;
        }
        DemoLog(L"  clicked at (%ld, %ld): whichChoice %ld, the label says \"%ls\"", pt.x, pt.y,
                V_I4(&choice), strLabel.GetString());
        ok = ok && V_I4(&choice) == nChoice &&
             strLabel == (nChoice == 1 ? L"Light: on" : L"Light: off");
    }
    return Check(ok);
}

// A click on the board binds the CloseUp Viewpoint before the host hears of the Anchor; the
// camera glides there.
Outcome BindTheCloseUp(TourContext& t) {
    CDemoHost& h = t.host;
    StudyNodes& s = t.study;
    POINT pt{};
    if (!AimAt(t, s.spBoard, pt))
        return Outcome::Failed;
    h.m_strLastAnchor.Empty();
    const int nMovesBefore = h.m_nCameraMoves;
    // kGlideRounds of pumping, so the camera has arrived before its view is read.
    ClickAt(t, pt, kGlideRounds);
    ViewRecord view{};
    Rotation closeUp{};
    const bool bRead =
        SUCCEEDED(h.m_view.m_spViewService->GetView(&view)) &&
        h.OperatorSFRotationFieldValue(L"orientation", s.spCloseUp, closeUp.data(), true);
    // The view's axis and angle are put in the same order as a Rotation so they can be compared
    // with the Viewpoint's orientation.
    const Rotation camera{view.fAxis[0], view.fAxis[1], view.fAxis[2], view.fAngle};
    DemoLog(L"  clicked at (%ld, %ld) on \"%ls\": the camera turned to %.2f %.2f %.2f %.2f, "
            L"CloseUp's orientation %.2f %.2f %.2f %.2f",
            pt.x, pt.y, h.m_strLastAnchor.GetString(), camera[0], camera[1], camera[2], camera[3],
            closeUp[0], closeUp[1], closeUp[2], closeUp[3]);
    // The camera must match CloseUp within 1e-3, the two binding states must have swapped, and the
    // Anchor's description must have reached the host.
    return Check(bRead && IsBound(t, s.spCloseUp) && !IsBound(t, s.spOverview) &&
                 SameTurn(camera, closeUp, 1e-3f) && h.m_nCameraMoves > nMovesBefore &&
                 h.m_strLastAnchor == L"A closer look at the globe");
}

// A step's log name and the function that runs it against the shared context.
struct TourStep {
    const wchar_t* name;
    Outcome (*run)(TourContext& tour);
};

// Order matters: SaveAndOpenLineList must run before the upload, OpenTheStudy before every step
// that reads study nodes, and the study picture before the close-up binds.
constexpr TourStep kSteps[] = {
    {L"the viewer control is created in the main window", CreateViewer},
    {L"input in the viewer reaches the host's handlers", InputReachesHandlers},
    {L"a plain model is loaded and named", LoadPlainModel},
    {L"a packed model is loaded through the model reader", LoadPackedModel},
    {L"fields are read and written", ReadAndWriteFields},
    {L"a line list is saved and reopened", SaveAndOpenLineList},
    {L"a model is downloaded from the local server and a file uploaded", DownloadAndUpload},
    {L"the models are shown side by side", FrameTheModels},
    {L"navigation settings and arrow keys move the view", NavigateWithArrowKeys},
    {L"string utilities", UseStringUtilities},
    {L"a click on an object names it in the tip", ClickNamesTheObject},
    {L"the models' picture is saved", SaveModelsPicture},
    {L"the interactive world opens in a new viewer", OpenTheStudy},
    {L"a drag turns the globe through its SphereSensor", TurnTheGlobe},
    {L"the button switches the lamp through a Script", SwitchTheLamp},
    {L"the interactive world's picture is saved", SaveStudyPicture},
    {L"the board binds the close-up Viewpoint", BindTheCloseUp},
};

// Cuts the executable's path after its last backslash: a program at X\demo.exe gives X\demo-data\.
CString DataFolder() {
    wchar_t path[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    CString folder(path, static_cast<int>(n));
    return folder.Left(folder.ReverseFind(L'\\') + 1) + L"demo-data\\";
}

} // namespace

// Every step runs, even after a failure; skipped steps leave the result true.
bool RunDemoTour(CDemoHost& host, CWindow& mainWnd, bool bPictures) {
    // spLamp starts null and the study nodes empty until the steps that fill them have run.
    TourContext tour{host, mainWnd, DataFolder(), bPictures, nullptr, {}};
    int failures = 0;
    for (const TourStep& step : kSteps) {
        DemoLog(L"step: %ls", step.name);
        const Outcome outcome = step.run(tour);
        DemoLog(L"  %ls", outcome == Outcome::Passed    ? L"ok"
                          : outcome == Outcome::Skipped ? L"skipped"
                                                        : L"FAILED");
        // The bool adds 1 for a failure and 0 for any other outcome.
        failures += outcome == Outcome::Failed;
    }
    // The total counts every step in kSteps, skipped ones included.
    DemoLog(L"tour: %d of %d steps failed", failures, static_cast<int>(std::size(kSteps)));
    return failures == 0;
}
