// The GPU name as the compute switch shows it.
export function displayDeviceName(device: string): string {
  return device.replace(/^nvidia /i, '').replace(/\s+laptop gpu$/i, ' 笔记本');
}
