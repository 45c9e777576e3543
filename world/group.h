// Groups: all templates of a named chunk made at once into objects placed
// and turned together (the mascot's parts are one). A group lives while it
// has a root or a member; the last one's destruction frees it.
#pragma once
#include <cstdint>

#include "render/vec.h"

struct Object;

struct Group {
  Object*  root;          // the object whose template text has a ROOT section
  Object** members;       // room for one member per template of the chunk
  int32_t  memberCount;
  int32_t  room;
};

// Every template of the chunk named name (cut to 31 characters) becomes a
// dynamic object of the new group: its transform turned by the frame of
// forward and up (up is rewritten to its orthonormal form) and moved by
// offset, in the given area. None when no chunk has the name.
Group* GROUP_MakeInstance(const char* name, const Vector& offset, const Vector& forward, Vector& up, int32_t area);
// Takes the current object out of its group; frees a group left empty.
void   GROUP_RemoveObject();
