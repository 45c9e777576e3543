// Cursor shapes: the system arrow and the program's normal and pressed
// cursors, chosen once per mouse update and on every button message.
#pragma once

struct PlatformCursor;   // platform/input.h
typedef PlatformCursor* CursorHandle;

enum : int { CUR_RES_NORMAL = 129, CUR_RES_PRESSED = 130 };

typedef void (*CursorChoiceFn)();

void CUR_Init(CursorChoiceFn choice);   // none installs the default choice
void CUR_Update();                      // applies the choice while shown, else the hidden form
void CUR_Show(bool shown);
CursorHandle CUR_Load(int resource);    // the arrow when the resource is missing
void CUR_Set(CursorHandle cursor);      // none: no cursor over the window
void CUR_DefaultChoice();
bool CUR_IsShown();
CursorHandle CUR_Arrow();
CursorHandle CUR_Normal();
CursorHandle CUR_Pressed();
CursorHandle CUR_Current();   // the shape last set (none: hidden)
