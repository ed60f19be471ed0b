// The page's words about the world generator. Our build runs the reference
// service's own generator, so these name it instead of an outside model.
export const MAKER_EYEBROW = '世界生成 · 参考服务内置生成器';
export const DEMO_BADGE_TITLE =
  '后端还没开启世界生成：流程与界面和正式版一样，最后走进的是这件作品自己的三维场景。开启后自动切换为真正的世界生成。';
export const SEND_NOTE = '照片会发送给重建服务生成世界。';
export const IDLE_TEXT =
  '世界生成器从这张照片出发，补全镜头外看不见的四周，生成一个可以走进去、四处走动的三维世界——转身、环顾四周、走到画面尽头。';
export const DEMO_DONE_TEXT = '演示模式：你会走进这件作品自己的场景。后端开启世界生成之后，这里会是从照片补全出来的完整世界。';
export const WALK_TEXT = '用 W A S D 或方向键走动，按住拖动转头，Shift 奔跑；手机上用左下角的摇杆。';
export const LIVE_LINE = (seconds: number) => `服务仍在生成 · ${seconds} 秒前确认`;
export const CONNECTING_LINE = '正在连接世界生成服务';
export const HANDING_OVER_LINE = '正在把照片交给世界生成服务';
export const OFFLINE_LINE = (age: string) => `连接中断 ${age}，正在自动重连；生成在服务端不受影响`;
export const LEAVE_NOTE = '可以先去别的页面或关掉窗口，生成在服务端继续；回到这件作品时会接着显示。';
export const OPEN_ELSEWHERE = '在新窗口中打开 ↗';
export const WALK_EYEBROW = '参考服务 · 生成的世界';
// The generator reads the description for the time of day and the weather only.
export const PROMPT_PLACEHOLDER = '写下时间或天气，如：黄昏、夜晚、清晨、雾、雪';
