#pragma once
// Kit error reporting. Every kit message goes to the error singleton when one is installed, else
// straight to the base system's report function in the default format
// "<file>(<line>): [0x<id>] <Type> : <description>".
#include "Platform/Havok/Common/hkArray.h"
#include "Platform/Havok/Common/hkReferencedObject.h"

/// Receives each formatted message; `object` is the value given with the function.
typedef void (*hkErrorReportFunction)(const char* text, void* object);

class hkError : public hkReferencedObject
{
public:
    enum Message
    {
        MESSAGE_REPORT = 0,
        MESSAGE_WARNING = 1,
        MESSAGE_ASSERT = 2,
        MESSAGE_ERROR = 3
    };

    /// `id` -1 means "the id of the innermost section". Returns non-zero to ask the caller to stop
    /// (the kit never does).
    virtual int message(Message type, int id, const char* description, const char* file, int line) = 0;
    virtual void setEnabled(int id, hkBool enabled) = 0;
    virtual hkBool isEnabled(int id) = 0;
    virtual void enableAll() = 0;
    virtual void sectionBegin(int id, const char* sectionName) {}
    virtual void sectionEnd() {}

    static hkError* getInstancePtr();
    /// Only while an error object is installed.
    static hkError& getInstance() { return *getInstancePtr(); }
    /// Installs `error` (taking over the caller's reference; null uninstalls) and releases the old one.
    static void replaceInstance(hkError* error);

    /// The kit's own entry: logs the message for tests and passes it on as described above.
    static void raise(Message type, int id, const char* file, int line, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    /// Writes the default format into `out` (always terminated).
    static void formatMessage(char* out, int outSize, const char* typeName, int id, const char* description,
                              const char* file, int line);
};

/// The default error object: drops disabled ids and passes the rest, formatted, to the function.
class hkDefaultError : public hkError
{
public:
    hkDefaultError(hkErrorReportFunction function, void* object = nullptr);

    int message(Message type, int id, const char* description, const char* file, int line) override;
    void setEnabled(int id, hkBool enabled) override;
    hkBool isEnabled(int id) override;
    void enableAll() override;
    void sectionBegin(int id, const char* sectionName) override;
    void sectionEnd() override;

protected:
    /// Formats and reports one message under the type name `what`.
    void showMessage(const char* what, int id, const char* description, const char* file, int line);
    hkBool hasSection() const { return m_sectionIds.getSize() > 0; }
    int getInnermostSectionId() const { return m_sectionIds[m_sectionIds.getSize() - 1]; }

    hkErrorReportFunction m_function;
    void* m_object;
    hkArray<int> m_disabledIds;
    hkArray<int> m_sectionIds;
};

#define HK_REPORT(id, ...) hkError::raise(hkError::MESSAGE_REPORT, (id), __FILE__, __LINE__, __VA_ARGS__)
#define HK_WARN(id, ...) hkError::raise(hkError::MESSAGE_WARNING, (id), __FILE__, __LINE__, __VA_ARGS__)
#define HK_ASSERT_FAIL(id, ...) hkError::raise(hkError::MESSAGE_ASSERT, (id), __FILE__, __LINE__, __VA_ARGS__)
#define HK_ERROR(id, ...) hkError::raise(hkError::MESSAGE_ERROR, (id), __FILE__, __LINE__, __VA_ARGS__)
