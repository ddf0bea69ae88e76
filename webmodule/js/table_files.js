// Files opened in the page, and morphing tables into a volume.

// File bytes packed four to a float (the last float padded), so they cross as one copy.
function filesBytesArgs(bytes) {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const padded = new Uint8Array(Math.ceil(view.length / 4) * 4);
  padded.set(view);
  return [floatsIn(new Float32Array(padded.buffer)), view.length];
}

// Frames given as one Float32Array or as a list of frames, back to back.
function filesJoinedFrames(frames) {
  if (!Array.isArray(frames)) return frames;
  if (frames.length === 0 || typeof frames[0] === 'number') return frames;
  let total = 0;
  for (const f of frames) total += f.length;
  const out = new Float32Array(total);
  let at = 0;
  for (const f of frames) {
    out.set(f, at);
    at += f.length;
  }
  return out;
}

function filesStyleIsSpectral(style) {
  return style === true || style === 'spectral';
}

// { samples, sampleRate, frameSizeHint (or null), grid ({ frameSize, columns, rows, layers } or null) }
export function decodeWav(bytes) {
  call('decodeWav', ...filesBytesArgs(bytes));
  const info = resultJson();
  call('takeStashedFloats');
  return { samples: resultFloats(), ...info };
}

// { samples, frameSize }
export function decodeSurge(bytes) {
  call('decodeSurge', ...filesBytesArgs(bytes));
  const info = resultJson();
  call('takeStashedFloats');
  return { samples: resultFloats(), ...info };
}

// The 27 waves of 512 samples (3 x 3 x 3) when the samples are a sphere recording, else null.
export function sphereWaves(samples) {
  call('sphereWaves', floatsIn(samples));
  const waves = resultFloats();
  return waves.length === 0 ? null : waves;
}

// table: { frames (one Float32Array, or a list of frames), frameSize (needed with one array),
// columns, rows }; gives columns x rows frames of frameSize.
export function fitTable(table, columns, rows, frameSize, style) {
  const frames = filesJoinedFrames(table.frames);
  const tableFrameSize = table.frameSize !== undefined ? table.frameSize
    : (Array.isArray(table.frames) && table.frames.length > 0 && typeof table.frames[0] !== 'number'
      ? table.frames[0].length : 0);
  call('fitTable', floatsIn(frames), tableFrameSize, table.columns, table.rows, columns, rows, frameSize,
    filesStyleIsSpectral(style) ? 1 : 0);
  return resultFloats();
}

// sources: fitted tables of equal length (columns x rows frames each); gives { frames, marks } of
// the columns x rows x layers volume, layer by layer.
export function morphLayers(sources, layers, style, frameSize) {
  call('morphLayers', floatsIn(filesJoinedFrames(sources.map(filesJoinedFrames))), sources.length, layers,
    filesStyleIsSpectral(style) ? 1 : 0, frameSize);
  const marks = resultJson().marks.map((m) => m === 1);
  call('takeStashedFloats');
  return { frames: resultFloats(), marks };
}
