// Shaping attributes and building tables from a seed frame.

// An axis without an attribute (null, undefined, -1 or 16 and above) passes its input on.
function attrIndexArg(index) {
  return index === null || index === undefined ? -1 : index;
}

export function applyAttr(frame, index, amount, seed = 0) {
  call('applyAttr', floatsIn(frame), index, amount, seed);
  return resultFloats();
}

export function propagate(seed, columns, rows, layers, xAttribute, xRange, yAttribute, yRange, zAttribute, zRange,
  centred, normalize, noiseSeed = 0) {
  call('propagate', floatsIn(seed), columns, rows, layers, attrIndexArg(xAttribute), xRange,
    attrIndexArg(yAttribute), yRange, attrIndexArg(zAttribute), zRange, centred ? 1 : 0, normalize ? 1 : 0,
    noiseSeed);
  return resultFloats();
}
