// CObject, run-time class information, diagnostics and the exception base.
#pragma once

#include <afx/core/CString.h>

#include <exception>
#include <ostream>

class CObject;

// Describes a class for IsKindOf: its name, its size and its base.
struct CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;                     // 0xFFFF: no serialisation schema
    CObject* (*m_pfnCreateObject)();    // null: not creatable by name
    const CRuntimeClass* m_pBaseClass;

    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                         \
public:                                                     \
    static const CRuntimeClass class##class_name;           \
    const CRuntimeClass* GetRuntimeClass() const override;

#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                          \
    const CRuntimeClass class_name::class##class_name = {                       \
        #class_name, sizeof(class class_name), 0xFFFF, nullptr,                 \
        RUNTIME_CLASS(base_class_name)};                                        \
    const CRuntimeClass* class_name::GetRuntimeClass() const                    \
    {                                                                           \
        return RUNTIME_CLASS(class_name);                                       \
    }

// Where Dump writes: the trace, or any stream a test gives it.
class CDumpContext {
public:
    explicit CDumpContext(std::ostream* pStream = nullptr) : m_pStream(pStream) {}
    CDumpContext& operator<<(const char* psz);
    CDumpContext& operator<<(const CString& s) { return *this << s.GetString(); }
    CDumpContext& operator<<(long n);
    CDumpContext& operator<<(int n) { return *this << static_cast<long>(n); }
    CDumpContext& operator<<(unsigned n) { return *this << static_cast<long>(n); }

private:
    std::ostream* m_pStream;  // null: the diagnostic trace
};

extern CDumpContext afxDump;

class CObject {
public:
    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;

    BOOL IsKindOf(const CRuntimeClass* pClass) const;

    // Checks the object's invariants; aborts with a trace line when they fail.
    virtual void AssertValid() const;
    // Writes the object's class and state to the dump context.
    virtual void Dump(CDumpContext& dc) const;

    static const CRuntimeClass classCObject;

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

// The base of the class library's exceptions. They are thrown by value and
// caught by reference; what() gives the same text as GetErrorMessage.
class CException : public CObject, public std::exception {
    DECLARE_DYNAMIC(CException)
public:
    // Copies the message into the caller's buffer, cut to at most nMaxError - 1
    // bytes and back to the last whole character.
    virtual BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const;
    // Shows the message in one modal box and returns the box's result.
    virtual int ReportError(UINT nType = MB_OK, UINT nMessageID = 0) const;
    virtual CString GetMessageText() const = 0;

    const char* what() const noexcept override;

private:
    mutable std::string m_strWhat;
};

#ifdef NDEBUG
#define ASSERT(f) ((void)0)
#define ASSERT_VALID(p) ((void)0)
#else
#define ASSERT(f) ((f) ? (void)0 : AfxAssertFailed(__FILE__, __LINE__, #f))
#define ASSERT_VALID(p) ((p)->AssertValid())
#endif
[[noreturn]] void AfxAssertFailed(const char* file, int line, const char* expr);
