#!/usr/bin/env python3
"""Watches a folder through inotify and prints the name of each file read in it, one per line, flushed at
once, until killed. Prints "watching" first, when the watch is in place."""
import ctypes
import os
import struct
import sys

IN_ACCESS = 0x00000001

libc = ctypes.CDLL(None, use_errno=True)
fd = libc.inotify_init()
if fd < 0:
    sys.exit("inotify_init failed: " + os.strerror(ctypes.get_errno()))
if libc.inotify_add_watch(fd, os.fsencode(sys.argv[1]), IN_ACCESS) < 0:
    sys.exit("inotify_add_watch failed: " + os.strerror(ctypes.get_errno()))
print("watching", flush=True)

header = struct.Struct("iIII")
while True:
    data = os.read(fd, 65536)
    offset = 0
    while offset < len(data):
        _, mask, _, length = header.unpack_from(data, offset)
        name = data[offset + header.size : offset + header.size + length].rstrip(b"\0")
        offset += header.size + length
        if mask & IN_ACCESS:
            print(os.fsdecode(name), flush=True)
