#pragma once
// The single default instance of every window. A form class is a QWidget subclass named after its form
// ("ord02"), registered once with SORVEL_REGISTER_FORM. show() creates it on first use and runs its
// Form_Load once; showing it again only raises it; unload() destroys it, so the next show loads it anew.
// The process ends when the last window has been unloaded (checked once control returns to the event
// loop, so "unload Main; show Main" keeps it running).
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace forms {

class Form : public QWidget {
    Q_OBJECT
public:
    explicit Form(QWidget* parent = nullptr);
    ~Form() override;
    // The registered name it was loaded under (the class name, unless the class serves several names).
    QString formName() const;
    // Runs once, after construction, before the window is first shown.
    virtual void Form_Load() {}
    // Runs when the form is unloaded (by unload() or by closing the window).
    virtual void Form_Unload() {}
    // Moves the window to the centre of its screen (done on each activation).
    void centre();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;

private:
    friend void unload(const QString&);
    friend Form* load(const QString&);
    bool unloading_ = false;
    QString name_;  // the name it was loaded under (one class may serve several names)
};

using Factory = std::function<Form*()>;

// Registers the class behind a form name; returns true (for use in static initialisers).
bool registerForm(const QString& name, Factory factory);
bool isRegistered(const QString& name);
QStringList registeredNames();

// Creates (running Form_Load) without showing; returns the instance, or nullptr for an unknown name.
Form* load(const QString& name);
// Loads when needed, shows modeless and raises. nullptr for an unknown name.
Form* show(const QString& name);
// The loaded instance, or nullptr.
Form* find(const QString& name);
bool isLoaded(const QString& name);
// Runs Form_Unload, closes and destroys the instance; nothing when it is not loaded. The instance leaves
// the registry and is hidden at once, and is deleted when control is back in the event loop (tests:
// QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete), as QTest::qWait does).
void unload(const QString& name);
void unloadAll();
QStringList loadedNames();

// Whether the application quits when the last form is unloaded (off in tests).
void setQuitWhenLastUnloaded(bool on);

template <class T>
T* show() { return qobject_cast<T*>(show(QString::fromLatin1(T::staticMetaObject.className()))); }
template <class T>
T* load() { return qobject_cast<T*>(load(QString::fromLatin1(T::staticMetaObject.className()))); }
template <class T>
T* find() { return qobject_cast<T*>(find(QString::fromLatin1(T::staticMetaObject.className()))); }
template <class T>
void unload() { unload(QString::fromLatin1(T::staticMetaObject.className())); }

}  // namespace forms

// In the form's .cpp: SORVEL_REGISTER_FORM(ord02)
#define SORVEL_REGISTER_FORM(Class) \
    static const bool sorvel_registered_##Class = forms::registerForm(QStringLiteral(#Class), [] { return static_cast<forms::Form*>(new Class); })
