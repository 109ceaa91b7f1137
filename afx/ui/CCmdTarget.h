// Message maps and the command target.
//
// A message map is static data: an array of entries built by the macros
// below, and a record that points at the array and at the base class's map.
// Dispatch walks the records from the object's own class towards CCmdTarget
// and calls the first entry that matches; no virtual call per message.
//
//   // in the class:       DECLARE_MESSAGE_MAP()
//   // in the .cpp:
//   BEGIN_MESSAGE_MAP(CMyDialog, CDialog)
//       ON_BN_CLICKED(IDOK, OnOKClicked)
//       ON_EN_KILLFOCUS(IDC_EDIT1, OnKillfocusEdit1)
//   END_MESSAGE_MAP()
#pragma once

#include <afx/core/CObject.h>

#include <type_traits>

class CCmdTarget;

// A handler as the map stores it; every handler takes no arguments.
typedef void (CCmdTarget::*AFX_PMSG)();

// The handler signatures the map knows.
enum AfxSig : UINT {
    AfxSig_end = 0,  // marks the end of an entry array
    AfxSig_vv,       // void (theClass::*)()
};

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;   // WM_COMMAND
    UINT nCode;      // the notification code (BN_CLICKED, CBN_SELCHANGE, ...)
    UINT nID;        // the first control or command id
    UINT nLastID;    // the last id of the range; equal to nID for one control
    UINT nSig;       // AfxSig
    AFX_PMSG pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* pBaseMap;     // null for CCmdTarget's own map
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                                   \
protected:                                                      \
    static const AFX_MSGMAP* GetThisMessageMap();               \
    const AFX_MSGMAP* GetMessageMap() const override;

// The entries live in a function so that the handlers can be named through
// ThisClass; the arrays are constant data, the record is built once.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                              \
    const AFX_MSGMAP* theClass::GetMessageMap() const                       \
    {                                                                       \
        return GetThisMessageMap();                                         \
    }                                                                       \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                         \
    {                                                                       \
        typedef theClass ThisClass;                                         \
        typedef baseClass TheBaseClass;                                     \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                   \
            {0, 0, 0, 0, AfxSig_end, nullptr}                               \
        };                                                                  \
        static_assert(std::is_base_of<TheBaseClass, ThisClass>::value,     \
                      "a message map's base must be a base of its class");  \
        static const AFX_MSGMAP messageMap = {TheBaseClass::GetThisMessageMap(), &_messageEntries[0]}; \
        return &messageMap;                                                 \
    }

#define AFX_MSGMAP_COMMAND_ENTRY(code, id, memberFxn) \
    {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), AfxSig_vv, \
     static_cast<AFX_PMSG>(&ThisClass::memberFxn)},

// A menu or accelerator command, or a button's click (both carry code 0).
#define ON_COMMAND(id, memberFxn) AFX_MSGMAP_COMMAND_ENTRY(0, id, memberFxn)
#define ON_BN_CLICKED(id, memberFxn) AFX_MSGMAP_COMMAND_ENTRY(BN_CLICKED, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) AFX_MSGMAP_COMMAND_ENTRY(CBN_SELCHANGE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) AFX_MSGMAP_COMMAND_ENTRY(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) AFX_MSGMAP_COMMAND_ENTRY(EN_KILLFOCUS, id, memberFxn)
// Any notification code from one control.
#define ON_CONTROL(code, id, memberFxn) AFX_MSGMAP_COMMAND_ENTRY(code, id, memberFxn)

// An object that receives commands through its message map.
class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;
    ~CCmdTarget() override;

    // Calls the handler that the message map names for the control or
    // command nID and the notification nCode; FALSE when there is none.
    virtual BOOL OnCmdMsg(UINT nID, int nCode);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    // The map of the object's most derived class; dispatch starts there.
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

// The first entry for (WM_COMMAND, nCode, nID) along the chain that starts
// at pMap; null when no class of the chain has one.
const AFX_MSGMAP_ENTRY* AfxFindCommandEntry(const AFX_MSGMAP* pMap, UINT nCode, UINT nID);
