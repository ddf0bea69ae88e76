// Picture lines to frames.

const IMAGE_LOOPS = { raw: 0, crossfade: 1, mirror: 2 };
const IMAGE_ROLES = { image: 0, contrast: 1, brightness: 2, smoothing: 3 };

function imageSettingOr(value, fallback) {
  return value === undefined || value === null ? fallback : value;
}

// How the picture must be read for these settings: pixels per line and lines.
export function imageReadSize(settings) {
  const frameSize = imageSettingOr(settings.frameSize, 2048);
  const width = imageSettingOr(settings.loop, 'crossfade') === 'mirror' ? Math.floor(frameSize / 2) : frameSize;
  let lines = 1;
  for (const axis of settings.axes || []) if (axis.role === 'image') lines *= Math.max(1, axis.steps);
  return { width, lines };
}

// luma: lines x width luminance values (0 .. 1), top line first.
export function imageFrames(luma, settings) {
  const axes = [];
  for (const axis of settings.axes || []) {
    const role = IMAGE_ROLES[axis.role];
    if (role === undefined) throw new Error('unknown image axis role');
    axes.push(role, axis.steps);
  }
  const loop = IMAGE_LOOPS[imageSettingOr(settings.loop, 'crossfade')];
  if (loop === undefined) throw new Error('unknown image loop');
  call('imageFrames', floatsIn(luma), imageSettingOr(settings.frameSize, 2048), imageSettingOr(settings.contrast, 1),
    imageSettingOr(settings.brightness, 0), imageSettingOr(settings.gamma, 1), imageSettingOr(settings.smoothing, 0.35),
    loop, settings.invert ? 1 : 0, settings.flip ? 1 : 0, imageSettingOr(settings.normalize, true) ? 1 : 0,
    imageSettingOr(settings.sweepDepth, 0.6), floatsIn(axes));
  return resultFloats();
}
