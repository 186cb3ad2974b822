/*
 * Declares just enough of UI Automation to create its client object and call it through COM
 * vtables. The path is to create the automation object from the class and interface ids, ask it
 * for the element at a point or window, then query that element's properties. The declaration
 * order fixes the slot each call goes to, so no method may be removed, inserted or moved, even one
 * that is not called. Objects handed out through the pointers are reference counted and must be
 * released by the caller.
 */
#pragma once
// The few UI Automation client interfaces detection calls, declared from their documented
// layout (MinGW's headers do not declare them). Only the methods up to the last one used
// are named; the vtable order is what matters.
#include <windows.h>
#include <oleauto.h>

// The class id goes to CoCreateInstance together with the interface id below; the two must match
// the system's registration exactly.
inline constexpr CLSID kClsidCUIAutomation = {0xff48dba4, 0x60ef, 0x4201, {0xaa, 0x87, 0x54, 0x10, 0x3e, 0xef, 0x59, 0x4e}};
inline constexpr IID kIidIUIAutomation = {0x30cbe57d, 0xd9d0, 0x452a, {0xab, 0x13, 0x7a, 0xc5, 0xac, 0x48, 0x25, 0xee}};

// IUnknown takes slots 0 to 2, so SetFocus is slot 3 and the last method here is slot 43.
// Parameters of interface types not declared here are written as IUnknown*, which leaves the call
// unchanged because a pointer is passed the same way whatever it points to.
struct IUIAutomationElement : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetFocus() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** runtime_id) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindFirst(int scope, IUnknown* condition, IUIAutomationElement** found) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindAll(int scope, IUnknown* condition, IUnknown** found) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindFirstBuildCache(int, IUnknown*, IUnknown*, IUIAutomationElement**) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindAllBuildCache(int, IUnknown*, IUnknown*, IUnknown**) = 0;
  virtual HRESULT STDMETHODCALLTYPE BuildUpdatedCache(IUnknown*, IUIAutomationElement**) = 0;
  // The caller owns the returned VARIANT and clears it with VariantClear, since it may hold a
  // string or an object.
  virtual HRESULT STDMETHODCALLTYPE GetCurrentPropertyValue(int property_id, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentPropertyValueEx(int, BOOL, VARIANT*) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCachedPropertyValue(int, VARIANT*) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCachedPropertyValueEx(int, BOOL, VARIANT*) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentPatternAs(int, REFIID, void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCachedPatternAs(int, REFIID, void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentPattern(int, IUnknown**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCachedPattern(int, IUnknown**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCachedParent(IUIAutomationElement**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCachedChildren(IUnknown**) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentProcessId(int*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentControlType(int* control_type) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentLocalizedControlType(BSTR*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentName(BSTR*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentAcceleratorKey(BSTR*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentAccessKey(BSTR*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentHasKeyboardFocus(BOOL*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentIsKeyboardFocusable(BOOL*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentIsEnabled(BOOL*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentAutomationId(BSTR*) = 0;
  // The caller frees the returned string with SysFreeString.
  virtual HRESULT STDMETHODCALLTYPE get_CurrentClassName(BSTR* class_name) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentHelpText(BSTR*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentCulture(int*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentIsControlElement(BOOL*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentIsContentElement(BOOL*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentIsPassword(BOOL*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentNativeWindowHandle(void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentItemType(BSTR*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentIsOffscreen(BOOL*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentOrientation(int*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentFrameworkId(BSTR*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentIsRequiredForForm(BOOL*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentItemStatus(BSTR*) = 0;
  // The rectangle is in screen coordinates, not relative to the window. Methods that follow in the
  // real interface can be left out, because objects are reached by pointer and their size is not
  // used.
  virtual HRESULT STDMETHODCALLTYPE get_CurrentBoundingRectangle(RECT* bounds) = 0;
};

// Slot counting starts at 3 here too, which puts ElementFromPoint at slot 7.
struct IUIAutomation : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CompareElements(IUIAutomationElement*, IUIAutomationElement*, BOOL*) = 0;
  virtual HRESULT STDMETHODCALLTYPE CompareRuntimeIds(SAFEARRAY*, SAFEARRAY*, BOOL*) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRootElement(IUIAutomationElement**) = 0;
  virtual HRESULT STDMETHODCALLTYPE ElementFromHandle(void*, IUIAutomationElement**) = 0;
  // The point is passed by value, in screen coordinates.
  virtual HRESULT STDMETHODCALLTYPE ElementFromPoint(POINT point, IUIAutomationElement** element) = 0;
};
