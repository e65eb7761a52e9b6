// Reads what the tests need from a Windows executable (PE32+): its subsystem, the DLLs it
// imports, and its resources by type and id.
import { readFileSync } from 'node:fs';

export const RT_ICON = 3;
export const RT_GROUP_ICON = 14;
export const RT_VERSION = 16;
export const RT_MANIFEST = 24;
export const SUBSYSTEM_WINDOWS_GUI = 2;

const IMPORT_DIRECTORY = 1;
const RESOURCE_DIRECTORY = 2;

export function readPe(file) {
  const bytes = readFileSync(file);
  if (bytes.toString('latin1', 0, 2) !== 'MZ') throw new Error(`${file}: no MZ header`);
  const pe = bytes.readUInt32LE(0x3c);
  if (bytes.toString('latin1', pe, pe + 4) !== 'PE\0\0') throw new Error(`${file}: no PE header`);
  const sectionCount = bytes.readUInt16LE(pe + 6);
  const optionalSize = bytes.readUInt16LE(pe + 20);
  const optional = pe + 24;
  if (bytes.readUInt16LE(optional) !== 0x20b) throw new Error(`${file}: not PE32+`);
  const subsystem = bytes.readUInt16LE(optional + 68);
  const directory = (index) => ({
    rva: bytes.readUInt32LE(optional + 112 + 8 * index),
    size: bytes.readUInt32LE(optional + 116 + 8 * index),
  });
  const sections = [];
  for (let index = 0; index < sectionCount; index += 1) {
    const at = optional + optionalSize + 40 * index;
    sections.push({
      virtualSize: bytes.readUInt32LE(at + 8),
      virtualAddress: bytes.readUInt32LE(at + 12),
      rawSize: bytes.readUInt32LE(at + 16),
      rawOffset: bytes.readUInt32LE(at + 20),
    });
  }
  const offsetOf = (rva) => {
    const section = sections.find(
      (s) => rva >= s.virtualAddress && rva < s.virtualAddress + Math.max(s.virtualSize, s.rawSize),
    );
    if (!section) throw new Error(`${file}: address ${rva} is in no section`);
    return section.rawOffset + (rva - section.virtualAddress);
  };
  const cString = (at) => bytes.toString('latin1', at, bytes.indexOf(0, at));

  const imports = [];
  const importDirectory = directory(IMPORT_DIRECTORY);
  if (importDirectory.rva !== 0) {
    for (let at = offsetOf(importDirectory.rva); bytes.readUInt32LE(at + 12) !== 0; at += 20) {
      imports.push(cString(offsetOf(bytes.readUInt32LE(at + 12))));
    }
  }

  // resources.get(type).get(id) = the data of its first language.
  const resources = new Map();
  const resourceDirectory = directory(RESOURCE_DIRECTORY);
  if (resourceDirectory.rva !== 0) {
    const base = offsetOf(resourceDirectory.rva);
    const entries = (at) => {
      const count = bytes.readUInt16LE(at + 12) + bytes.readUInt16LE(at + 14);
      return Array.from({ length: count }, (_, index) => ({
        id: bytes.readUInt32LE(at + 16 + 8 * index),
        target: bytes.readUInt32LE(at + 20 + 8 * index),
      }));
    };
    const SUBDIRECTORY = 0x80000000;
    for (const type of entries(base)) {
      const byId = new Map();
      for (const name of entries(base + (type.target & ~SUBDIRECTORY))) {
        const [language] = entries(base + (name.target & ~SUBDIRECTORY));
        const data = base + language.target;
        const at = offsetOf(bytes.readUInt32LE(data));
        byId.set(name.id, bytes.subarray(at, at + bytes.readUInt32LE(data + 4)));
      }
      resources.set(type.id, byId);
    }
  }
  return { subsystem, imports, resources };
}

// The icon group's entries, each with the image it names.
export function iconGroup(resources, groupId) {
  const group = resources.get(RT_GROUP_ICON).get(groupId);
  const count = group.readUInt16LE(4);
  return Array.from({ length: count }, (_, index) => {
    const at = 6 + 14 * index;
    return {
      width: group[at] || 256,
      height: group[at + 1] || 256,
      bitCount: group.readUInt16LE(at + 6),
      image: resources.get(RT_ICON).get(group.readUInt16LE(at + 12)),
    };
  });
}

// A version record: the fixed numbers and the strings of its first string table.
export function versionRecord(data) {
  const align = (at) => (at + 3) & ~3;
  const node = (at) => {
    const length = data.readUInt16LE(at);
    const valueLength = data.readUInt16LE(at + 2);
    const isText = data.readUInt16LE(at + 4) === 1;
    let end = at + 6;
    while (data.readUInt16LE(end) !== 0) end += 2;
    const key = data.toString('utf16le', at + 6, end);
    const valueAt = align(end + 2);
    const valueBytes = isText ? valueLength * 2 : valueLength;
    const value = data.subarray(valueAt, valueAt + valueBytes);
    const children = [];
    for (let child = align(valueAt + valueBytes); child < at + length;) {
      const parsed = node(child);
      children.push(parsed);
      child = align(child + parsed.length);
    }
    return { length, key, value, isText, children };
  };
  const root = node(0);
  const fixed = root.value;
  const pair = (high, low) => [high >>> 16, high & 0xffff, low >>> 16, low & 0xffff];
  const strings = {};
  const table = root.children.find((child) => child.key === 'StringFileInfo')?.children[0];
  for (const entry of table?.children ?? []) {
    strings[entry.key] = entry.value.toString('utf16le').replace(/\0+$/, '');
  }
  return {
    key: root.key,
    signature: fixed.readUInt32LE(0),
    fileVersion: pair(fixed.readUInt32LE(8), fixed.readUInt32LE(12)),
    productVersion: pair(fixed.readUInt32LE(16), fixed.readUInt32LE(20)),
    strings,
  };
}
