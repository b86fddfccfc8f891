import { mount } from "../shared/mount";
import { WallpaperWindow } from "./WallpaperWindow";

mount(<WallpaperWindow />);
